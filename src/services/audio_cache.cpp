#include "services/audio_cache.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "core/text.hpp"
#include "database/config_table.hpp"
#include "database/setting_keys.hpp"
#include "core/private_files.hpp"
#include "os/leftover_files.hpp"
#include "services/service_request.hpp"

namespace quillora::services {

const RecordSchema<MusicCacheProgress>& schema_of(records::Tag<MusicCacheProgress>) {
    namespace k = json::kinds;
    // Keys in sorted order, as the page has always received them.
    static const RecordSchema<MusicCacheProgress> schema(
        "MusicCacheProgress",
        {records::field_omitted_when_none("error", &MusicCacheProgress::error, k::optional_text()),
         records::field_omitted_when_none("localPath", &MusicCacheProgress::local_path, k::optional_text()),
         records::field("phase", &MusicCacheProgress::phase, k::text_among({"downloading", "done", "failed"})),
         records::field("progress", &MusicCacheProgress::progress, k::i64()),
         records::field("trackId", &MusicCacheProgress::track_id, k::text())});
    return schema;
}

namespace {

constexpr std::size_t kMaxExtensionBytes = 10;
/// How many of a reply's first bytes tell its format.
constexpr std::size_t kSniffBytes = 16;
/// How much of a Content-Type an error message shows.
constexpr std::size_t kShownTypeBytes = 100;

bool is_audio_type(std::string_view content_type) {
    std::string type(text::trim(content_type.substr(0, content_type.find(';'))));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (type.starts_with("audio/") && type.size() > 6) || type == "application/ogg";
}

bool starts_like_audio(std::string_view b) {
    const auto at = [&](std::size_t offset, std::string_view magic) {
        return offset <= b.size() && b.substr(offset).starts_with(magic);
    };
    const auto byte = [&](std::size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    // An MPEG audio frame (MP3) or an ADTS frame (AAC): eleven sync bits, then a version that is
    // not the reserved one.
    if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0 && (byte(1) & 0x18) != 0x08) return true;
    static constexpr std::string_view kAsf("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
    for (std::string_view magic : {"ID3", "fLaC", "OggS", "#!AMR", "MAC ", "wvpk", "TTA1", "DSD ", "FRM8", "caff",
                                   ".snd", "MThd", "\x1A\x45\xDF\xA3"})
        if (at(0, magic)) return true;
    return at(0, kAsf) || (at(0, "RIFF") && at(8, "WAVE")) || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) ||
           at(4, "ftyp");
}

void send_progress(const ServiceContext& ctx, const MusicCacheProgress& payload) {
    try {
        ctx.events().emit(kMusicCacheProgressEvent, records::value_of(payload));
    } catch (...) {
        // A page that cannot be told does not stop the download.
    }
}

void emit_progress(const ServiceContext& ctx, const std::string& track_id, bool done,
                   const std::optional<std::string>& local_path) {
    send_progress(ctx, {std::nullopt, local_path, done ? "done" : "downloading", done ? 100 : 0, track_id});
}

/// Tells the page that a started download ended without a file, with the text of its error,
/// so that its list of running downloads does not keep it for ever.
void emit_failure(const ServiceContext& ctx, const std::string& track_id, const std::string& error) {
    send_progress(ctx, {error, std::nullopt, "failed", 0, track_id});
}

/// The download folder. A blank setting counts as unset, so that files never land in the
/// process's working folder.
std::filesystem::path cache_folder(ServiceContext& ctx) {
    if (auto dir = db::get_config_value(ctx.state(), db::keys::kDownloadDir); dir && !text::trim(*dir).empty()) {
        if (text::has_nul(*dir)) throw AppError::invalid_input("下载目录无效: " + std::string(text::kNulInPath));
        return std::filesystem::path(*dir);
    }
    std::optional<std::filesystem::path> data = ctx.env().data_dir ? ctx.env().data_dir() : std::nullopt;
    if (!data) throw AppError::custom("获取应用数据目录失败: 无法确定用户数据目录");
    return *data / "music-cache";
}

constexpr std::string_view kPartialPrefix = ".quillora-download-";
constexpr std::size_t kPartialRandomChars = 6;  ///< the XXXXXX of mkstemp

// A name mkstemp made from the prefix of an unfinished download.
bool is_partial_name(std::string_view name) {
    if (!name.starts_with(kPartialPrefix) || name.size() != kPartialPrefix.size() + kPartialRandomChars) return false;
    for (char c : name.substr(kPartialPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

[[noreturn]] void fail_io(int err, const std::filesystem::path& path) {
    throw AppError::io(std::string(std::strerror(err)) + ": " + path.string());
}

/// The file a download goes into: a hidden name of its own in the folder, readable by its owner
/// only, held locked while it is written (so that another run's clean-up passes it by), and
/// given the song's name only once it is whole. One that is not kept is removed; one that a
/// killed run left behind is removed at the next start (remove_unfinished_downloads).
class CacheFile {
public:
    explicit CacheFile(const std::filesystem::path& folder) : m_folder(folder) {
        std::string name = (folder / (std::string(kPartialPrefix) + "XXXXXX")).string();
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0) fail_io(errno, folder);
        m_partial = name;
        (void)::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~CacheFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_partial.empty()) ::unlink(m_partial.c_str());
    }
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;

    /// Writes the piece whole; false (with the error kept) when the disk refuses it.
    bool write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::write(m_fd, data.data(), data.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = AppError::io(std::string(std::strerror(n < 0 ? errno : EIO)) + ": " + m_partial.string());
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    [[nodiscard]] const std::optional<AppError>& error() const { return m_error; }

    /// Closes the complete file and gives it the first free "{name}.{ext}" / "{name} ({n}).{ext}",
    /// never taking the place of a file or folder already there; returns that path.
    std::filesystem::path keep(const std::string& name, const std::string& ext) {
        if (::close(std::exchange(m_fd, -1)) != 0) fail_io(errno, m_partial);
        for (std::uint64_t n = 0;; ++n) {
            std::filesystem::path target =
                m_folder / (n == 0 ? name + "." + ext : name + " (" + std::to_string(n) + ")." + ext);
            if (place_at(target)) {
                m_partial.clear();
                return target;
            }
        }
    }

private:
    // True when the file now has the name; false when the name is taken.
    bool place_at(const std::filesystem::path& target) {
        if (::renameat2(AT_FDCWD, m_partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS) fail_io(errno, target);
        // A file system that cannot rename without replacing: a second link, then the first goes.
        if (::link(m_partial.c_str(), target.c_str()) == 0) {
            ::unlink(m_partial.c_str());
            return true;
        }
        if (errno == EEXIST) return false;
        fail_io(errno, target);
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_partial;
    int m_fd = -1;
    std::optional<AppError> m_error;
};

// One download of a song at a time: a second request for it waits, then finds the file there.
std::shared_ptr<std::mutex> song_lock(const std::string& track_id) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard hold(guard);
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
    std::weak_ptr<std::mutex>& slot = locks[track_id];
    auto lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

/// The cached file the row names, when it is still there as a regular file.
bool is_cached_file(const std::optional<std::string>& local_path) {
    if (!local_path || local_path->empty() || local_path->find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::stat(local_path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool is_audio_reply(std::string_view content_type, std::string_view first_bytes) {
    return is_audio_type(content_type) || starts_like_audio(first_bytes);
}

std::string cache_file_name(std::string_view title) {
    std::string replaced;
    replaced.reserve(title.size());
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        const bool bad = u < 0x20 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
        replaced += bad ? '_' : c;
    }
    std::string_view name = text::trim(replaced);
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty()) return "未知歌曲";
    return std::string(name);
}

std::string cache_file_extension(std::string_view url) {
    std::string_view s = text::trim(url);
    s = s.substr(0, s.find('?'));
    if (const std::size_t slash = s.rfind('/'); slash != std::string_view::npos) s.remove_prefix(slash + 1);
    if (const std::size_t dot = s.rfind('.'); dot != std::string_view::npos) s.remove_prefix(dot + 1);
    if (s.empty() || s.size() > kMaxExtensionBytes) return "mp3";
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return "mp3";
    return std::string(s);
}

namespace {

/// Everything after the start event: the download, the file and the track row.
db::MusicTrack download_into_cache(ServiceContext& ctx, const db::MusicTrack& track, const std::string& track_id,
                                   const std::string& url) {
    const std::filesystem::path folder = cache_folder(ctx);
    std::error_code ec;
    files::create_private_folders(folder, ec);
    if (ec) throw AppError::io(ec.message() + ": " + folder.string());
    CacheFile file(folder);
    ctx.trace("[cache] 开始下载: " + url + " -> " + (folder / cache_file_name(track.title)).string() + "." +
              cache_file_extension(url));

    // Whether the reply is audio is known from its type at once, else from its first bytes: a
    // web page served in its place is not kept as the song.
    std::string content_type;
    std::string head;
    std::optional<bool> audio;
    const auto judge = [&] { audio = is_audio_reply(content_type, head); };
    ServiceRequest request;
    request.url = url;
    request.credential = Credential::ServiceOnly;
    request.broken_body = BrokenBody::Keep;
    request.stream_limit = kMaxAudioBytes;
    request.stream_start = [&](const StreamStart& start) { content_type = start.content_type; };
    request.stream_to = [&](std::string_view piece) {
        if (!audio) {
            head.append(piece.substr(0, kSniffBytes - head.size()));
            if (is_audio_type(content_type) || head.size() == kSniffBytes) judge();
            if (audio == false) return false;
        }
        return file.write(piece);
    };
    HttpResponse response;
    try {
        response = exchange(ctx, request);
    } catch (const AppError& e) {
        throw AppError::custom("下载音频失败(" + url + "): " + e.detail());
    }
    if (response.status < 200 || response.status > 299)
        throw AppError::custom("下载音频返回 HTTP " + status_text(response.status));
    if (file.error()) throw *file.error();
    if (!audio && !response.body_error) {
        content_type = response.content_type;
        judge();
    }
    if (audio == false)
        throw AppError::custom("下载的内容不是音频 (" +
                               (content_type.empty() ? std::string("没有 Content-Type")
                                                     : "Content-Type: " + cut_text(content_type, kShownTypeBytes)) +
                               ")");
    if (response.body_error) throw AppError::custom("读取音频数据失败: " + response.body_error->detail());
    const std::filesystem::path kept = file.keep(cache_file_name(track.title), cache_file_extension(url));

    const std::string path_text = text::utf8_lossy(kept.string());
    db::set_track_cached_file(ctx.state(), track_id, path_text);
    emit_progress(ctx, track_id, true, path_text);

    auto updated = db::find_track_by_id(ctx.state(), track_id);
    if (!updated) throw AppError::custom("缓存后歌曲未找到");
    return std::move(*updated);
}

}  // namespace

db::MusicTrack cache_cloud_track(ServiceContext& ctx, const std::string& track_id) {
    const Environment& env = ctx.env();
    auto track = db::find_track_by_id(ctx.state(), track_id);
    if (!track) throw AppError::not_found("歌曲不存在: " + track_id);
    if (track->source != "cloud") throw AppError::invalid_input("仅支持缓存云端歌曲");
    if (!track->audio_url) throw AppError::invalid_input("歌曲缺少音频链接");

    const std::string& audio = *track->audio_url;
    const std::string url = audio.starts_with('/') ? service_address(base_url(env), audio) : audio;
    const std::shared_ptr<std::mutex> lock = song_lock(track_id);
    std::lock_guard one_at_a_time(*lock);
    // A song cached before is not fetched again: a second copy beside the first would only grow
    // the folder. Only its row may have been written since.
    const auto now = db::find_track_by_id(ctx.state(), track_id);
    if (!now) throw AppError::not_found("歌曲不存在: " + track_id);
    if (is_cached_file(now->local_path)) {
        emit_progress(ctx, track_id, false, std::nullopt);
        db::set_track_cached_file(ctx.state(), track_id, *now->local_path);
        emit_progress(ctx, track_id, true, now->local_path);
        auto updated = db::find_track_by_id(ctx.state(), track_id);
        if (!updated) throw AppError::custom("缓存后歌曲未找到");
        return std::move(*updated);
    }
    emit_progress(ctx, track_id, false, std::nullopt);
    try {
        return download_into_cache(ctx, *now, track_id, url);
    } catch (const AppError& e) {
        emit_failure(ctx, track_id, e.message());
        throw;
    } catch (const std::exception& e) {
        emit_failure(ctx, track_id, e.what());
        throw;
    }
}

}  // namespace quillora::services

namespace quillora::services {

void remove_unfinished_downloads(const std::filesystem::path& folder) {
    os::remove_leftover_files(folder, [](std::string_view name) { return is_partial_name(name); });
}

void remove_unfinished_downloads(db::DbState& state, const std::optional<std::filesystem::path>& data_dir) {
    if (data_dir) remove_unfinished_downloads(*data_dir / "music-cache");
    try {
        if (auto dir = db::get_config_value(state, db::keys::kDownloadDir); dir && !text::trim(*dir).empty())
            remove_unfinished_downloads(std::filesystem::path(*dir));
    } catch (const std::exception&) {
        // A setting that cannot be read leaves its folder as it is.
    }
}

}  // namespace quillora::services
