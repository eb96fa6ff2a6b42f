#include "services/audio_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "core/text.hpp"

namespace quillora::services {

namespace {

constexpr std::string_view kUnknownTitle = "未知歌曲";
constexpr std::size_t kReportedSkips = kSkippedPathsReported;

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

[[noreturn]] void fail_io(int err) { throw AppError::io(os_error_text(err)); }

/// realpath(3) as a string; none with errno set when the path cannot be resolved.
std::optional<std::string> resolve_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

void refuse_nul(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw AppError::io("file name contained an unexpected NUL byte");
}

/// realpath(3) as a string; throws AppError::Io with the system's error.
std::string canonical_path(const std::string& path) {
    auto resolved = resolve_path(path);
    if (!resolved) fail_io(errno);
    return std::move(*resolved);
}

namespace {

// A path as text: the path itself when it is valid UTF-8, as nearly every path is, without a
// second copy of it.
std::string path_as_text(std::string path) {
    if (!text::is_valid_utf8(path)) return text::utf8_lossy(path);
    return path;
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

// The walk, without recursion and with a bounded number of open folders, so that a tree of any
// depth neither runs out of stack nor of descriptors.
//
// Each folder on the current chain is a frame holding its listing (only what the walk needs:
// folders, and files with an audio extension), read whole when the folder is entered, so the
// folder's descriptor is needed only to open its subfolders. The deepest frames keep their
// descriptors; past kMaxOpen the shallowest one is closed, and a frame that needs its descriptor
// again gets it back through ".." of the folder below it (checked by device and inode), or, for a
// folder reached through a link, by opening the chain again from the nearest frame that has one.
//
// Each folder's canonical path is worked out once (from its parent's, or by realpath for a folder
// reached through a link); a file that is not a link then has its folder's path and its name as
// its canonical path, so only links cost a resolution of their own.
//
// Each real folder (device and inode) is entered once per walk, however many links lead to it.
// Remembering only the folders on the current chain stops a link back to an ancestor, but not
// folders that link to each other: every order of visiting them is a new chain, and the walk
// grows with the factorial of their number. With the whole set the walk is linear in the tree.
//
// What cannot be read below the folder itself (a dangling link or a loop of links with an audio
// name, a folder that cannot be opened or listed) is skipped and reported; the rest is walked.
class Walker {
public:
    static constexpr std::size_t kMaxOpen = 32;

    explicit Walker(AudioWalk& out) : m_out(out), m_listing(std::size_t{64} * 1024) {}
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;
    ~Walker() {
        for (Frame& frame : m_frames) close_fd(frame);
    }

    void walk_root(const std::string& directory) {
        m_root = canonical_path(directory);
        const int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail_io(errno);
        m_path = m_root;
        enter(fd, "", std::nullopt);
        run();
    }

private:
    enum class Kind : std::uint8_t { Folder, LinkedFolder, File, LinkedFile, Unreadable };
    struct Entry {
        std::uint32_t offset = 0;  ///< of the name in Frame::names
        std::uint16_t size = 0;
        Kind kind = Kind::File;
        DirId target{};  ///< what a linked folder leads to
    };
    struct Frame {
        int fd = -1;
        DirId id{};
        std::string name;  ///< in the folder above; empty for the root
        std::string names;
        std::vector<Entry> entries;
        std::size_t next = 0;
        std::size_t path_size = 0;              ///< m_path's size while this folder is walked
        std::optional<std::string> path_above;  ///< reached through a link: the path to go back to
        [[nodiscard]] std::string_view name_of(const Entry& e) const {
            return std::string_view(names).substr(e.offset, e.size);
        }
    };

    void close_fd(Frame& frame) {
        if (frame.fd < 0) return;
        ::close(frame.fd);
        frame.fd = -1;
        --m_open;
    }

    void skip(const std::string& path) {
        ++m_out.skipped;
        if (m_out.skipped_paths.size() < kReportedSkips) m_out.skipped_paths.push_back(text::utf8_lossy(path));
    }

    void opened(std::size_t i) {
        ++m_open;
        m_lowest_open = std::min(m_lowest_open, i);
    }

    std::string here(std::string_view name) const { return join(m_path, name); }

    // Enters the folder open at fd (taking it), reached by `name` from the frame above; `linked`
    // holds its canonical path when a link led there. A folder walked already is left at once.
    void enter(int fd, std::string name, std::optional<std::string> linked) {
        const bool root = m_frames.empty();
        struct stat self {};
        if (::fstat(fd, &self) != 0) {
            const int err = errno;
            ::close(fd);
            if (root) fail_io(err);
            skip(linked ? *linked : here(name));
            return;
        }
        if (!m_seen.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            return;
        }
        Frame frame;
        frame.fd = fd;
        ++m_open;  // counted as the new deepest frame's, below
        frame.id = {self.st_dev, self.st_ino};
        if (!root) {
            if (linked) {
                frame.path_above = std::move(m_path);
                m_path = std::move(*linked);
            } else {
                if (m_path.empty() || m_path.back() != '/') m_path += '/';
                m_path += name;
            }
        }
        frame.path_size = m_path.size();
        frame.name = std::move(name);
        if (const int err = list(frame); err != 0) {
            if (root) {
                close_fd(frame);
                fail_io(err);
            }
            skip(m_path);  // what was listed before the error is still walked
        }
        m_frames.push_back(std::move(frame));
        m_lowest_open = std::min(m_lowest_open, m_frames.size() - 1);
        while (m_open > kMaxOpen && close_shallowest()) {}
    }

    // Reads the folder's entries into the frame; returns the error that ended the listing, or 0.
    int list(Frame& frame) {
        for (;;) {
            const ssize_t n = ::getdents64(frame.fd, m_listing.data(), m_listing.size());
            if (n == 0) return 0;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(m_listing.data() + at);
                at += entry->d_reclen;
                add_entry(frame, entry->d_name, entry->d_type);
            }
        }
    }

    void add_entry(Frame& frame, const char* raw_name, unsigned char type) {
        const std::string_view name(raw_name);
        if (name == "." || name == "..") return;
        Entry e;
        // Only a regular file that can be read is a song: a pipe, a device or a socket with an
        // audio name (or a link to one), and a file the user may not read, would be listed and
        // then never play. They are skipped and named as what cannot be read is.
        const auto readable = [&] { return ::faccessat(frame.fd, raw_name, R_OK, AT_EACCESS) == 0; };
        switch (type) {
        case DT_DIR: e.kind = Kind::Folder; break;
        case DT_REG:
            if (!has_audio_extension(name)) return;
            e.kind = readable() ? Kind::File : Kind::Unreadable;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            if (!has_audio_extension(name)) return;
            e.kind = Kind::Unreadable;
            break;
        default: {
            // A link, or a file system that does not report types: look at the entry itself,
            // then at what it leads to.
            struct stat st {};
            bool is_link = true;  // what cannot be looked at is resolved by path, as a link is
            if (::fstatat(frame.fd, raw_name, &st, AT_SYMLINK_NOFOLLOW) == 0) is_link = S_ISLNK(st.st_mode);
            if (::fstatat(frame.fd, raw_name, &st, 0) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    e.kind = is_link ? Kind::LinkedFolder : Kind::Folder;
                    e.target = {st.st_dev, st.st_ino};
                } else {
                    if (!has_audio_extension(name)) return;
                    if (!S_ISREG(st.st_mode) || !readable()) e.kind = Kind::Unreadable;
                    else e.kind = is_link ? Kind::LinkedFile : Kind::File;
                }
            } else {
                // Whatever it led to is unknown; only an audio name could have been a song.
                if (!has_audio_extension(name)) return;
                e.kind = Kind::Unreadable;
            }
            break;
        }
        }
        e.offset = static_cast<std::uint32_t>(frame.names.size());
        e.size = static_cast<std::uint16_t>(name.size());
        frame.names.append(name);
        frame.entries.push_back(e);
    }

    // Closes the descriptor of the shallowest frame that has one, never the deepest.
    bool close_shallowest() {
        for (std::size_t i = m_lowest_open; i + 1 < m_frames.size(); ++i) {
            if (m_frames[i].fd >= 0) {
                close_fd(m_frames[i]);
                m_lowest_open = i + 1;
                return true;
            }
        }
        return false;
    }

    // Opens a folder again and checks that it is the one the frame walked; -1 with errno set.
    static int reopen_at(int dir_fd, const char* name, const DirId& expected) {
        const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || DirId{st.st_dev, st.st_ino} != expected) {
            ::close(fd);
            errno = ENOENT;  // the folder was moved or replaced while the walk ran
            return -1;
        }
        return fd;
    }

    // Gives frame i its descriptor back when it was closed; returns 0 or the error.
    int ensure_fd(std::size_t i) {
        if (m_frames[i].fd >= 0) return 0;
        std::size_t from = i;
        while (from > 0 && m_frames[from - 1].fd < 0) --from;
        // Open the chain down from the nearest frame that has a descriptor, or from the root.
        int cur = from == 0 ? reopen_at(AT_FDCWD, m_root.c_str(), m_frames[0].id)
                            : reopen_at(m_frames[from - 1].fd, m_frames[from].name.c_str(), m_frames[from].id);
        for (std::size_t k = from + 1; cur >= 0 && k <= i; ++k) {
            const int next = reopen_at(cur, m_frames[k].name.c_str(), m_frames[k].id);
            const int err = errno;
            ::close(cur);
            cur = next;
            errno = err;
        }
        if (cur < 0) return errno;
        m_frames[i].fd = cur;
        opened(i);
        while (m_open > kMaxOpen && close_shallowest()) {}
        return 0;
    }

    // Leaves the deepest frame. The frame above gets its descriptor back through "..", so that
    // the deepest frame always has one and a later reopening costs one step.
    void leave() {
        Frame& frame = m_frames.back();
        if (m_frames.size() > 1) {
            Frame& above = m_frames[m_frames.size() - 2];
            if (above.fd < 0 && frame.fd >= 0) {
                above.fd = reopen_at(frame.fd, "..", above.id);
                if (above.fd >= 0) opened(m_frames.size() - 2);
            }
            if (frame.path_above) m_path = std::move(*frame.path_above);
            else m_path.resize(above.path_size);
        }
        close_fd(frame);
        m_frames.pop_back();
    }

    // Opens a subfolder of frame i; returns its descriptor, or -1 with errno set.
    int open_child(std::size_t i, const std::string& name) {
        if (const int err = ensure_fd(i); err != 0) {
            errno = err;
            return -1;
        }
        int fd = ::openat(m_frames[i].fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Other parts of the program hold descriptors too: give back all but this one's.
            for (std::size_t k = 0; k < i; ++k) close_fd(m_frames[k]);
            fd = ::openat(m_frames[i].fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        return fd;
    }

    void run() {
        while (!m_frames.empty()) {
            const std::size_t top = m_frames.size() - 1;
            Frame& frame = m_frames[top];
            if (frame.next == frame.entries.size()) {
                leave();
                continue;
            }
            const Entry e = frame.entries[frame.next++];
            // A view into the frame's names, which entering a folder below may move: a folder's
            // name is copied first.
            const std::string_view name = frame.name_of(e);
            switch (e.kind) {
            case Kind::File: m_out.files.push_back({path_as_text(here(name)), title_from_file_name(name)}); break;
            case Kind::LinkedFile: {
                auto resolved = resolve_path(here(name));
                if (!resolved) skip(here(name));
                else m_out.files.push_back({path_as_text(std::move(*resolved)), title_from_file_name(name)});
                break;
            }
            case Kind::Unreadable: skip(here(name)); break;
            case Kind::LinkedFolder: {
                if (m_seen.contains(e.target)) break;  // no need to resolve it
                std::string folder(name);
                auto resolved = resolve_path(here(folder));
                const int fd = resolved ? open_child(top, folder) : -1;
                if (fd < 0) skip(here(folder));
                else enter(fd, std::move(folder), std::move(resolved));
                break;
            }
            case Kind::Folder: {
                std::string folder(name);
                const int fd = open_child(top, folder);
                if (fd < 0) skip(here(folder));
                else enter(fd, std::move(folder), std::nullopt);
                break;
            }
            }
        }
    }

    AudioWalk& m_out;
    std::vector<char> m_listing;  ///< getdents64's buffer, shared by every folder
    std::vector<Frame> m_frames;
    std::string m_root;
    std::string m_path;  ///< the canonical path of the deepest frame's folder
    std::size_t m_open = 0;
    std::size_t m_lowest_open = 0;  ///< no frame below this index has a descriptor
    std::unordered_set<DirId, DirIdHash> m_seen;
};

}  // namespace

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

AudioWalk collect_audio_files(const std::string& directory) {
    refuse_nul(directory);
    AudioWalk out;
    Walker(out).walk_root(directory);
    return out;
}

}  // namespace quillora::services
