#include "services/collections.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "database/config_table.hpp"
#include "database/setting_keys.hpp"
#include "services/envelope.hpp"
#include "services/service_request.hpp"

namespace quillora::services {

namespace {

constexpr std::size_t kUploadTraceBytes = 300;

/// The authorised POST with query pairs and no body that the favourite toggle and the play
/// report send: one attempt, no trace line, 4xx and 5xx as the client's status error, and a body
/// that is no envelope of this payload kind as the client's decode error. Answers the payload.
template <class T>
T post_query(ServiceContext& ctx, std::string_view path, const QueryPairs& query, json::Kind<T> payload) {
    ServiceRequest request;
    request.method = "POST";
    request.url = service_url(ctx, path);
    request.query = query;
    request.credential = Credential::Required;
    request.broken_body = BrokenBody::Keep;
    const std::string body = body_unless_error_status(exchange(ctx, request), with_query(request.url, query));
    return ruoyi_data(body, std::move(payload), decode_error);
}

/// A change whose reply is only checked for a refusal: a 2xx reply that is an envelope with a
/// code other than 200 fails with its message, so that a refused change is not shown as done.
/// A reply that is no envelope at all (an empty body, say) counts as success.
void send_change(ServiceContext& ctx, std::string_view method, std::string_view path,
                 const std::optional<std::string>& body) {
    const std::string reply = send_authorized_json(ctx, method, path, body);
    if (auto envelope = try_parse_ruoyi_value_response(reply); envelope && envelope->code != 200)
        throw envelope_error(envelope->code, envelope->msg);
}

json::Node data_of(const std::string& reply) { return ruoyi_data(reply, any_value(), json_error); }

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

AppError read_error(const std::string& detail) { return AppError::custom("读取文件失败: " + detail); }

}  // namespace

// ---- playlists ------------------------------------------------------------------------------

std::vector<MusicPlaylist> list_music_playlists(ServiceContext& ctx) {
    const std::string body = get_with_retry(ctx, "/app/music/playlist/listPlaylists");
    return parse_list_response(body, music_playlist_record(), "playlists");
}

std::vector<MusicPlaylistSong> list_music_playlist_songs(ServiceContext& ctx, const std::string& playlistId) {
    const std::string body =
        get_with_retry(ctx, "/app/music/playlistSong/listSongs/" + encode_path_segment(playlistId));
    return parse_list_response(body, music_playlist_song_record(), "playlistSongs");
}

std::string added_playlist_text(const json::Node& data) {
    if (data.kind == json::Node::Kind::String) return data.text;
    return generic_compact(data);
}

std::string add_playlist(ServiceContext& ctx, const std::string& name, std::optional<std::int64_t> user_id) {
    const std::string reply =
        send_authorized_json(ctx, "POST", "/app/music/playlist/addPlaylist", add_playlist_body(name, user_id));
    return added_playlist_text(data_of(reply));
}

void update_playlist(ServiceContext& ctx, const std::string& id, const std::string& name,
                     const std::optional<std::string>& cover_url) {
    send_change(ctx, "PUT", "/app/music/playlist/updatePlaylist", update_playlist_body(id, name, cover_url));
}

void delete_playlist(ServiceContext& ctx, const std::string& id) {
    send_change(ctx, "DELETE", "/app/music/playlist/deletePlaylist/" + encode_path_segment(id), std::nullopt);
}

void add_songs_to_playlist(ServiceContext& ctx, const std::string& playlistId,
                           const std::vector<std::string>& songIds) {
    send_change(ctx, "POST", "/app/music/playlistSong/addSongs", add_songs_to_playlist_body(playlistId, songIds));
}

// ---- cover upload and text import -----------------------------------------------------------

std::string upload_file_name(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // Empty and "." components are no components of their own; a leading "." is the
        // current folder, which has no name either.
        if (!part.empty() && part != ".") last = part;
        else if (part == "." && start == 0) last = part;
        start = end + 1;
    }
    if (last.empty() || last == "." || last == "..") return "cover.png";
    return std::string(last);
}

std::string escape_form_file_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        switch (c) {
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string read_regular_file(const std::string& path) {
    if (text::has_nul(path)) throw read_error(std::string(text::kNulInPath));
    // Opening without blocking keeps a pipe with no writer from holding the call; the type
    // check then refuses everything but a regular file, whose size is bounded.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw read_error(os_error_text(errno));
    struct FdGuard {
        int fd;
        ~FdGuard() { ::close(fd); }
    } guard{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw read_error(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) throw read_error(os_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) throw read_error("not a regular file");
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw read_error(os_error_text(errno));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

std::string file_form_body(const std::string& boundary, std::string_view file_name, std::string_view content) {
    std::string body;
    body.reserve(content.size() + boundary.size() * 2 + file_name.size() + 128);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escape_form_file_name(file_name) + "\"\r\n";
    body += "\r\n";
    body.append(content);
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::string upload_playlist_cover(ServiceContext& ctx, const std::string& filePath) {
    ServiceRequest request;
    request.method = "POST";
    request.url = service_url(ctx, "/app/music/playlist/uploadImage");
    request.credential = Credential::RequiredNonEmpty;
    // The token is checked before the file is read; the exchange reads it again.
    (void)authorization_for(ctx, request.credential, request.url);
    const std::string content = read_regular_file(filePath);

    // Four random 64-bit numbers as 16 hexadecimal digits each, joined by hyphens.
    unsigned char random[32] = {};
    if (ctx.env().random_bytes) ctx.env().random_bytes(random, sizeof random);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string boundary;
    for (int i = 0; i < 32; ++i) {
        if (i > 0 && i % 8 == 0) boundary += '-';
        boundary += kHex[random[i] >> 4];
        boundary += kHex[random[i] & 0xF];
    }
    request.body = file_form_body(boundary, upload_file_name(filePath), content);
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.traces.reply = [](const HttpResponse& r) {
        return std::vector<std::string>{"[upload] RESP " + status_text(r.status) + " " +
                                        cut_text(r.body, kUploadTraceBytes)};
    };
    const std::string reply = success_body(exchange(ctx, request), ErrorBody::Cut, "上传失败 ");
    return ruoyi_data(reply, json::kinds::text(), json_error);
}

std::string import_playlist_by_text(ServiceContext& ctx, const std::string& playlistName,
                                    const std::string& songListText) {
    const std::string reply =
        send_authorized_json(ctx, "POST", "/admin/music/playlistImportRecord/importPlaylistByText",
                             import_playlist_body(playlistName, songListText));
    const json::Node data = data_of(reply);
    // A null id is no id: the service created nothing the UI could open.
    if (const json::Node* id = generic_member(data, "playlistId"); id && id->kind == json::Node::Kind::Null)
        throw AppError::custom("导入失败：未返回歌单 id");
    return imported_playlist_id(data);
}

// ---- favourites and history -----------------------------------------------------------------

std::vector<MusicFavorite> list_music_favorites(ServiceContext& ctx) {
    const std::string body = get_with_retry(ctx, "/app/music/favorite/listFavorites");
    return parse_list_response(body, music_favorite_record(), "favorites");
}

MusicToggleFavoriteResult toggle_music_favorite(ServiceContext& ctx, const std::string& song_id) {
    return {post_query(ctx, "/app/music/favorite/toggleFavorite", {{"songId", song_id}}, json::kinds::boolean()),
            song_id};
}

void record_music_play_history(ServiceContext& ctx, const MusicRecordPlayInput& input) {
    (void)post_query(ctx, "/app/music/playHistory/recordPlay",
                     {{"songId", input.song_id}, {"playDuration", std::to_string(input.play_duration)}}, any_value());
}

std::vector<MusicPlayHistory> list_music_play_histories(ServiceContext& ctx) {
    const std::string body = get_with_retry(ctx, "/app/music/playHistory/listPlayHistories");
    RuoyiResponse<json::Node> envelope;
    try {
        envelope = parse_ruoyi_value_response(body);
    } catch (const json::Error& e) {
        throw AppError::custom(std::string("解析 playHistories 失败: ") + e.what());
    }
    if (envelope.code != 200) {
        if (envelope.msg) throw AppError::custom(*envelope.msg);
        throw AppError::custom("服务端返回错误状态 " + std::to_string(envelope.code));
    }
    json::Node reply;
    try {
        reply = json::parse(body);
    } catch (const json::Error& e) {
        throw AppError::custom(std::string("解析 playHistories 原始响应失败: ") + e.what());
    }
    return play_histories(envelope.data, reply);
}

}  // namespace quillora::services
