#include "services/library_scan.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "database/track_table.hpp"

namespace quillora::services {

namespace {

constexpr std::string_view kUnknownTitle = "未知歌曲";

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

[[noreturn]] void fail_io(int err) { throw AppError::io(os_error_text(err)); }

void refuse_nul(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw AppError::io("file name contained an unexpected NUL byte");
}

/// realpath(3) as a string; throws AppError::Io with the system's error.
std::string canonical_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) fail_io(errno);
    return resolved.get();
}

std::string join(const std::string& dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out += dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// A file name split at its last dot the way the walk reads names: "a.b.mp3" has the stem
// "a.b" and the extension "mp3"; ".mp3" and "mp3" have no extension (the stem is the name).
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};

NameParts split_name(std::string_view name) {
    if (name == "..") return {name, std::nullopt};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// A folder as the file system knows it, whatever path reached it.
struct DirId {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirId&) const = default;
};

struct DirIdHash {
    std::size_t operator()(const DirId& id) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.dev));
    }
};

class DirHandle {
public:
    explicit DirHandle(DIR* dir) : m_dir(dir) {}
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle() {
        if (m_dir) ::closedir(m_dir);
    }
    [[nodiscard]] DIR* get() const noexcept { return m_dir; }

private:
    DIR* m_dir;
};

// The walk. Each folder's canonical path is worked out once (from its parent's, or by realpath
// for a folder reached through a link); a file that is not a link then has its folder's path
// and its name as its canonical path, so only links cost a resolution of their own.
//
// Each real folder (device and inode) is entered once per walk, however many links lead to it.
// Remembering only the folders on the current chain stops a link back to an ancestor, but not
// folders that link to each other: every order of visiting them is a new chain, and the walk
// grows with the factorial of their number. With the whole set the walk is linear in the tree.
class Walker {
public:
    explicit Walker(std::vector<FoundFile>& out) : m_out(out) {}

    void walk_root(const std::string& directory) {
        const std::string canonical = canonical_path(directory);
        const int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail_io(errno);
        walk(fd, canonical);
    }

private:
    // Takes ownership of fd.
    void walk(int fd, const std::string& canonical_dir) {
        DirHandle dir(::fdopendir(fd));
        if (!dir.get()) {
            const int err = errno;
            ::close(fd);
            fail_io(err);
        }
        struct stat self {};
        if (::fstat(fd, &self) != 0) fail_io(errno);
        if (!m_seen.insert({self.st_dev, self.st_ino}).second) return;  // walked already

        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) fail_io(errno);
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;

            bool is_dir = false;
            bool is_link = false;
            std::optional<DirId> target;  // what a link to a folder leads to
            switch (entry->d_type) {
            case DT_DIR: is_dir = true; break;
            case DT_REG:
            case DT_FIFO:
            case DT_CHR:
            case DT_BLK:
            case DT_SOCK: break;
            default: {
                // A link, or a file system that does not report types: look at the entry itself,
                // then at what it leads to. What cannot be looked at counts as no folder.
                struct stat st {};
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) is_link = S_ISLNK(st.st_mode);
                else is_link = true;  // resolve it by path below, which reports the error
                if (::fstatat(fd, entry->d_name, &st, 0) == 0) {
                    is_dir = S_ISDIR(st.st_mode);
                    target = DirId{st.st_dev, st.st_ino};
                }
                break;
            }
            }

            if (is_dir) {
                if (is_link && target && m_seen.contains(*target)) continue;  // no need to resolve it
                const std::string child =
                    is_link ? canonical_path(join(canonical_dir, name)) : join(canonical_dir, name);
                const int child_fd = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child_fd < 0) fail_io(errno);
                walk(child_fd, child);
                continue;
            }
            if (!has_audio_extension(name)) continue;
            std::string path = is_link ? canonical_path(join(canonical_dir, name)) : join(canonical_dir, name);
            m_out.push_back({text::utf8_lossy(path), title_from_file_name(name)});
        }
    }

    std::vector<FoundFile>& m_out;
    std::unordered_set<DirId, DirIdHash> m_seen;
};

db::MusicTrack local_track(const FoundFile& file, const std::string& library_id) {
    db::MusicTrack t;
    t.id = "local:" + file.path;
    t.source = "local";
    t.library_id = library_id;
    t.title = file.title;
    t.local_path = file.path;
    t.is_available = true;
    t.is_favorited = false;
    return t;
}

void send(const ProgressFn& progress, const MusicScanProgress& payload) {
    if (!progress) return;
    try {
        progress(payload);
    } catch (...) {
        // A progress report that cannot be delivered never fails the scan.
    }
}

}  // namespace

json::Ordered progress_to_json(const MusicScanProgress& p) {
    json::Ordered out = json::Ordered::object();
    out["libraryId"] = p.library_id;
    out["phase"] = p.phase;
    out["current"] = p.current;
    out["total"] = p.total;
    out["message"] = p.message;
    return out;
}

json::Ordered scan_result_to_json(const ScanMusicLibraryResult& r) {
    json::Ordered out = json::Ordered::object();
    out["library"] = db::library_to_json(r.library);
    out["scanned"] = r.scanned;
    out["insertedOrUpdated"] = r.inserted_or_updated;
    return out;
}

bool has_audio_extension(std::string_view file_name) {
    const auto extension = split_name(file_name).extension;
    if (!extension || !text::is_valid_utf8(*extension)) return false;
    const std::string lower = text::to_lower_ascii(*extension);
    static constexpr std::string_view kAudio[] = {"mp3", "flac", "wav", "m4a", "ogg", "aac"};
    return std::find(std::begin(kAudio), std::end(kAudio), lower) != std::end(kAudio);
}

std::string title_from_file_name(std::string_view file_name) {
    const NameParts parts = split_name(file_name);
    std::string title = text::utf8_lossy(parts.stem);
    if (title.empty() || text::is_blank(title)) return std::string(kUnknownTitle);
    return title;
}

std::vector<FoundFile> collect_audio_files(const std::string& directory) {
    refuse_nul(directory);
    std::vector<FoundFile> out;
    Walker(out).walk_root(directory);
    return out;
}

db::MusicLibrary add_music_library(db::DbState& state, std::string_view path, const std::optional<std::string>& name) {
    const std::string trimmed(text::trim(path));
    if (trimmed.empty()) throw AppError::invalid_input("音乐目录不能为空");
    refuse_nul(trimmed);
    const std::string canonical = canonical_path(trimmed);
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid_input("路径不是有效目录: " + trimmed);

    const std::string path_text = text::utf8_lossy(canonical);
    const std::string id = "library:" + path_text;
    std::optional<std::string> display = name;
    if (!display) {
        const std::size_t slash = canonical.rfind('/');
        std::string last = canonical.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!last.empty()) display = text::utf8_lossy(last);  // the root folder has no name
    }
    db::upsert_library(state, id, path_text, display);
    auto stored = db::find_library_by_path(state, path_text);
    if (!stored) throw AppError::custom("音乐目录保存后未找到");
    return *stored;
}

ScanMusicLibraryResult scan_music_library(db::DbState& state, std::string_view library_id, const ProgressFn& progress,
                                          ScanOptions options) {
    const auto library = db::find_library_by_id(state, library_id);
    if (!library) throw AppError::not_found("音乐目录不存在: " + std::string(library_id));
    struct stat st {};
    if (library->path.find('\0') != std::string::npos || ::stat(library->path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        throw AppError::invalid_input("音乐目录不可访问: " + library->path);

    // The walk ends before anything is written or sent.
    const std::vector<FoundFile> files = collect_audio_files(library->path);
    const std::uint64_t total = files.size();
    const std::string id(library_id);

    // Whether most rows are new (a first scan): the stored rows of this folder are what a rescan
    // finds again.
    const db::TrackCounts counts = db::count_tracks(state, library->id);
    const std::size_t fresh = files.size() - std::min(files.size(), counts.of_library);
    const bool all_at_once =
        fresh >= std::max<std::size_t>(1, options.bulk_threshold) && fresh * 2 >= counts.all + fresh;

    send(progress, {id, "scanning", 0, total, "开始扫描，发现 " + std::to_string(total) + " 个音频文件"});

    const auto report_written = [&](std::size_t begin, std::size_t end) {
        // Each file's report follows its write; in batches, once the batch is committed and the
        // lock released.
        for (std::size_t i = begin; i < end; ++i) {
            if (i % 10 == 0 || i + 1 == files.size())
                send(progress, {id, "importing", i + 1, total,
                                "导入进度: " + std::to_string(i + 1) + "/" + std::to_string(total)});
        }
    };
    const std::size_t batch = std::max<std::size_t>(1, options.batch_size);
    std::optional<db::BulkTrackWrites> bulk;
    if (all_at_once || files.size() > batch) bulk.emplace(state);
    if (all_at_once) {
        std::vector<db::MusicTrack> rows;
        rows.reserve(files.size());
        for (const FoundFile& file : files) rows.push_back(local_track(file, library->id));
        // The reports go out as the rows are written, so that the page sees the scan move on; the
        // receivers only pass them on and never wait for the database.
        std::optional<AppError> failure;
        (void)db::write_new_tracks(state, rows, failure,
                                   [&](std::size_t written) { report_written(written - 1, written); });
        if (failure) throw *failure;
    } else {
        std::vector<db::MusicTrack> rows;
        rows.reserve(std::min(batch, files.size()));
        for (std::size_t begin = 0; begin < files.size(); begin += batch) {
            const std::size_t end = std::min(files.size(), begin + batch);
            // The records are built before the lock is taken; only the writes hold it.
            rows.clear();
            for (std::size_t i = begin; i < end; ++i) rows.push_back(local_track(files[i], library->id));
            std::optional<AppError> failure;
            const std::size_t written = begin + db::write_tracks(state, rows, failure);
            report_written(begin, written);
            if (failure) throw *failure;
        }
    }

    // The folder's stamp is the scan's last commit, still under the scan's settings; their end
    // hands the checkpoint to the connection's helper thread.
    db::mark_library_scanned(state, library->id, static_cast<std::int64_t>(total));
    bulk.reset();
    auto after = db::find_library_by_id(state, library->id);
    if (!after) throw AppError::custom("扫描后音乐目录未找到");
    send(progress, {id, "done", total, total, "扫描完成，共 " + std::to_string(total) + " 首歌曲"});
    return {std::move(*after), total, total};
}

}  // namespace quillora::services
