/*
 * Serves the page's online songs: searching the music service by keyword, listing its hot songs,
 * turning a chosen candidate into a stored cloud track, and storing the page's cloud tracks in
 * bulk. Each call builds a ServiceRequest with trace lambdas, sends it through exchange, and takes
 * the 2xx body through success_body. Song replies are read by read_song_reply, which accepts three
 * reply shapes. prepare_cloud_track posts the candidate, upserts the song the service returns and
 * reads the row back. store_cloud_tracks checks every id before handing the rows to
 * db::insert_missing_tracks.
 */
#include "services/online_songs.hpp"

#include <chrono>

#include "core/text.hpp"
#include "services/envelope.hpp"
#include "services/service_request.hpp"

namespace quillora::services {

namespace {

// Cap on the body quoted when a search reply cannot be parsed; a longer body is cut to this and
// "..." is appended.
constexpr std::size_t kPreviewBytes = 500;
// Bytes of the reply body quoted in prepare_cloud_track's parse error.
constexpr std::size_t kParseErrorBodyBytes = 300;
// prepare_cloud_track traces the reply body only when it is shorter than this, so a 999-byte body
// is traced and a 1000-byte one is not.
constexpr std::size_t kTracedBodyBelow = 1000;
/// A retry is allowed while the wait is below 5 s: waits of 1 s, 2 s and 4 s, four requests.
constexpr int kSearchAttempts = 4;

// Both bounds are inclusive: 204 counts as success, 300 does not.
bool is_success(long status) { return status >= 200 && status <= 299; }

/// "[search] RESP 200 OK: 12 bytes"
std::string resp_line(std::string_view tag, const HttpResponse& r) {
    return std::string(tag) + " RESP " + status_text(r.status) + ": " + std::to_string(r.body.size()) + " bytes";
}
/// The RESP line of a 2xx reply only.
std::vector<std::string> success_line(std::string_view tag, const HttpResponse& r) {
    // A non-2xx reply yields no lines, so the reply trace adds nothing for it.
    if (!is_success(r.status)) return {};
    return {resp_line(tag, r)};
}

// An empty body is shown as "empty", so the error message never ends in a bare colon.
std::string search_preview(const std::string& body) {
    if (body.empty()) return "empty";
    if (body.size() <= kPreviewBytes) return body;
    return cut_text(body, kPreviewBytes) + "...";
}

}  // namespace

// Tries three shapes in order: an envelope whose data is a song list, an envelope whose data is a
// page (its records are returned), and a bare JSON list of songs. Only json::Error moves on to the
// next shape; anything else thrown leaves the function. Returns nullopt when no shape fits.
std::optional<std::vector<CloudSongVo>> read_song_reply(std::string_view body) {
    const json::Kind<CloudSongVo> song = cloud_song_vo_record().kind();
    try {
        return ruoyi_data_or_error(parse_ruoyi_response(body, json::kinds::list_of(song)));
    } catch (const json::Error&) {}
    try {
        return ruoyi_data_or_error(parse_ruoyi_response(body, page_record(song).kind())).records;
    } catch (const json::Error&) {}
    try {
        const json::Node root = json::parse(body);
        return json::kinds::list_of(song).read(root, json::Context(body));
    } catch (const json::Error&) {}
    return std::nullopt;
}

// A keyword of blanks returns an empty list without any request; otherwise the trimmed keyword is
// sent.
std::vector<CloudSongCandidate> search_cloud_tracks(ServiceContext& ctx, std::string_view keyword) {
    const std::string_view trimmed = text::trim(keyword);
    if (trimmed.empty()) return {};
    const std::string base = base_url(ctx.env());
    ServiceRequest request;
    request.url = join_url(base, "/app/music/song/searchSongs");
    request.query = {{"keyword", std::string(trimmed)}};
    request.attempts = kSearchAttempts;
    // The request trace shows "keyword=..." in place of the keyword. The lambda reads request.url
    // when it runs, so it relies on request outliving the exchange call.
    request.traces.request = [&](int) { return "[search] GET " + request.url + "?keyword=..."; };
    request.traces.reply = [](const HttpResponse& r) { return success_line("[search]", r); };
    request.traces.network_retry = [](int, long wait, const AppError& error) {
        return "[retry] search 网络错误, " + std::to_string(wait) + "s 后重试: " + error.message();
    };
    request.traces.status_retry = [](int, long wait, long status) {
        return "[retry] search HTTP " + status_text(status) + ", " + std::to_string(wait) + "s 后重试";
    };
    const std::string body = success_body(exchange(ctx, request));
    auto songs = read_song_reply(body);
    if (!songs) throw AppError::custom("搜索响应解析失败: " + search_preview(body));
    return to_cloud_song_candidates(std::move(*songs), base);
}

// The limit is sent as its decimal text unchecked, so zero or a negative value reaches the service
// as it is. No attempt count is set, so ServiceRequest's default applies.
std::vector<CloudSongCandidate> list_hot_cloud_tracks(ServiceContext& ctx, std::int64_t limit) {
    const std::string base = base_url(ctx.env());
    const std::string limit_text = std::to_string(limit);
    ServiceRequest request;
    request.url = join_url(base, "/app/music/song/listHotSongs");
    request.query = {{"limit", limit_text}};
    request.traces.request = [&](int) { return "[hots] GET " + request.url + "?limit=" + limit_text; };
    request.traces.reply = [](const HttpResponse& r) { return success_line("[hots]", r); };
    const std::string body = success_body(exchange(ctx, request));
    auto songs = read_song_reply(body);
    if (!songs) throw AppError::custom("热门歌曲解析失败: " + cut_text(body, kPreviewBytes));
    return to_cloud_song_candidates(std::move(*songs), base);
}

std::string service_relative_audio_url(std::string_view audio_url, std::string_view base_url) {
    std::string_view base = base_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string_view audio = text::trim(audio_url);
    if (!base.empty())
        while (audio.starts_with(base)) audio.remove_prefix(base.size());
    return std::string(audio);
}

// Keys come out as name, artistName, audioUrl, with artistName left out when no artist is given.
std::string get_or_add_song_request_json(const std::string& name, const std::optional<std::string>& artist,
                                         const std::string& audio_url) {
    json::Ordered body = json::Ordered::object();
    body["name"] = name;
    if (artist) body["artistName"] = *artist;
    body["audioUrl"] = audio_url;
    return json::dump(body);
}

// Name and audio URL must be non-blank after trimming. An artist of blanks is treated as no
// artist.
db::MusicTrack prepare_cloud_track(ServiceContext& ctx, const CloudSongCandidate& candidate) {
    const std::string name(text::trim(candidate.name));
    if (name.empty()) throw AppError::invalid_input("歌曲名称不能为空");
    const std::string audio(text::trim(candidate.audio_url));
    if (audio.empty()) throw AppError::invalid_input("音频链接不能为空");
    std::optional<std::string> artist;
    if (candidate.artist_name && !text::trim(*candidate.artist_name).empty())
        artist = std::string(text::trim(*candidate.artist_name));

    const std::string base = base_url(ctx.env());
    ServiceRequest request;
    request.method = "POST";
    request.url = join_url(base, "/app/music/song/getOrAddSong");
    // The audio URL is sent relative to the service base.
    request.body = get_or_add_song_request_json(name, artist, service_relative_audio_url(audio, base));
    request.headers = {{"Content-Type", "application/json"}};
    request.traces.request = [&](int) { return "[prepare] REQUEST: " + *request.body + " -> " + request.url; };
    request.traces.reply = [](const HttpResponse& r) {
        std::vector<std::string> lines{resp_line("[prepare]", r)};
        if (r.body.size() < kTracedBodyBelow) lines.push_back("[prepare] body: " + r.body);
        return lines;
    };
    const std::string body = success_body(exchange(ctx, request), ErrorBody::Whole);

    // A parse failure reports the parser's message followed by the first bytes of the body.
    CloudSongVo song = ruoyi_data(body, cloud_song_vo_record().kind(), [&](const json::Error& e) {
        return AppError::custom(std::string("解析失败: ") + e.what() + " — " + cut_text(body, kParseErrorBodyBytes));
    });
    // A missing or blank audioUrl is refused here; the id and audio_url lines below dereference
    // it.
    if (!song.audio_url || text::trim(*song.audio_url).empty()) throw AppError::custom("服务端歌曲缺少 audioUrl");

    db::MusicTrack track;
    // The service's id gives "cloud:<id>". Without one, the audio URL is the key, as in
    // "cloud:url:<audioUrl>".
    track.id = song.id ? "cloud:" + *song.id : "cloud:url:" + *song.audio_url;
    track.source = "cloud";
    track.remote_id = song.id;
    track.title = std::move(song.name);
    track.artist_name = std::move(song.artist_name);
    track.album = std::move(song.album);
    track.duration = parse_duration_value(std::move(song.duration));
    track.cover_url = std::move(song.cover_url);
    track.lyric = std::move(song.lyric);
    track.lyric_url = std::move(song.lyric_url);
    track.audio_url = service_address(base, std::move(*song.audio_url));
    track.is_available = true;
    track.is_favorited = song.is_favorited.value_or(false);

    // The row is read back so that the caller gets what the table holds after the upsert.
    db::upsert_track(ctx.state(), track);
    auto stored = db::find_track_by_id(ctx.state(), track.id);
    if (!stored) throw AppError::custom("云端歌曲保存后未找到");
    return std::move(*stored);
}

const RecordSchema<StoreCloudTrackInput>& schema_of(records::Tag<StoreCloudTrackInput>) {
    namespace k = json::kinds;
    using T = StoreCloudTrackInput;
    static const RecordSchema<T> schema(
        "StoreCloudTrackInput",
        {records::field("id", &T::id, k::text()), records::field("remoteId", &T::remote_id, k::id_text()),
         records::field("title", &T::title, k::text()),
         records::field("artistName", &T::artist_name, k::optional_text()),
         records::field("album", &T::album, k::optional_text()),
         records::field("duration", &T::duration, k::optional_i64()),
         records::field("coverUrl", &T::cover_url, k::optional_text()),
         records::field("lyric", &T::lyric, k::optional_text()),
         records::field("lyricUrl", &T::lyric_url, k::optional_text()),
         records::field("audioUrl", &T::audio_url, k::optional_text())});
    return schema;
}

const RecordSchema<StoreCloudTracksInput>& schema_of(records::Tag<StoreCloudTracksInput>) {
    static const RecordSchema<StoreCloudTracksInput> schema(
        "StoreCloudTracksInput",
        {records::field("tracks", &StoreCloudTracksInput::tracks,
                        json::kinds::list_of(records::schema_for<StoreCloudTrackInput>().input_kind()))});
    return schema;
}

const json::Record<StoreCloudTracksInput>& store_cloud_tracks_input_record() {
    return records::schema_for<StoreCloudTracksInput>().reader();
}

// Every id is checked before anything is written, so one id without a cloud prefix throws and
// stores none of the list. Returns the count db::insert_missing_tracks gives.
std::size_t store_cloud_tracks(db::DbState& state, const StoreCloudTracksInput& input) {
    std::vector<db::MusicTrack> tracks;
    tracks.reserve(input.tracks.size());
    for (const StoreCloudTrackInput& in : input.tracks) {
        // The page's own ids of online songs; a local file's row is never written from here.
        if (!in.id.starts_with("cloud:") && !in.id.starts_with("cloud-candidate:"))
            throw AppError::invalid_input("仅支持保存云端歌曲: " + in.id);
        db::MusicTrack& track = tracks.emplace_back();
        track.id = in.id;
        track.source = "cloud";
        track.remote_id = in.remote_id;
        track.title = in.title;
        track.artist_name = in.artist_name;
        track.album = in.album;
        track.duration = in.duration;
        track.cover_url = in.cover_url;
        track.lyric = in.lyric;
        track.lyric_url = in.lyric_url;
        track.audio_url = in.audio_url;
        // is_favorited keeps the record's default.
        track.is_available = true;
    }
    return db::insert_missing_tracks(state, tracks);
}

}  // namespace quillora::services
