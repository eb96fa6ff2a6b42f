#include "services/audio_cache.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/text.hpp"
#include "database/config_table.hpp"
#include "database/setting_keys.hpp"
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
    if (auto dir = db::get_config_value(ctx.state(), db::keys::kDownloadDir); dir && !text::trim(*dir).empty())
        return std::filesystem::path(*dir);
    std::optional<std::filesystem::path> data = ctx.env().data_dir ? ctx.env().data_dir() : std::nullopt;
    if (!data) throw AppError::custom("获取应用数据目录失败: 无法确定用户数据目录");
    return *data / "music-cache";
}

/// The file the download goes into: the first free "{name}.{ext}" / "{name} ({n}).{ext}",
/// created exclusively so that two downloads of the same title never share a file.
class CacheFile {
public:
    CacheFile(const std::filesystem::path& folder, const std::string& name, const std::string& ext) {
        for (std::uint64_t n = 0;; ++n) {
            const std::string file = n == 0 ? name + "." + ext : name + " (" + std::to_string(n) + ")." + ext;
            m_path = folder / file;
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (m_fd >= 0) return;
            if (errno != EEXIST) throw AppError::io(std::string(std::strerror(errno)) + ": " + m_path.string());
        }
    }
    ~CacheFile() {
        if (m_fd >= 0) ::close(m_fd);
        // A download that did not finish leaves no half file behind.
        if (!m_kept) {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    }
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    /// Writes the piece whole; false (with the error kept) when the disk refuses it.
    bool write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::write(m_fd, data.data(), data.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = AppError::io(std::string(std::strerror(n < 0 ? errno : EIO)) + ": " + m_path.string());
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    [[nodiscard]] const std::optional<AppError>& error() const { return m_error; }

    /// Closes the complete file and keeps it.
    void keep() {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) throw AppError::io(std::string(std::strerror(errno)) + ": " + m_path.string());
        m_kept = true;
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
    std::optional<AppError> m_error;
};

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
    std::filesystem::create_directories(folder, ec);
    if (ec) throw AppError::io(ec.message() + ": " + folder.string());
    CacheFile file(folder, cache_file_name(track.title), cache_file_extension(url));
    ctx.trace("[cache] 开始下载: " + url + " -> " + file.path().string());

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
    file.keep();

    const std::string path_text = text::utf8_lossy(file.path().string());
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
    emit_progress(ctx, track_id, false, std::nullopt);
    try {
        return download_into_cache(ctx, *track, track_id, url);
    } catch (const AppError& e) {
        emit_failure(ctx, track_id, e.message());
        throw;
    } catch (const std::exception& e) {
        emit_failure(ctx, track_id, e.what());
        throw;
    }
}

}  // namespace quillora::services
