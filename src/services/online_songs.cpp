#include "services/online_songs.hpp"

#include <chrono>

#include "core/text.hpp"
#include "services/envelope.hpp"
#include "services/http_client.hpp"

namespace quillora::services {

namespace {

constexpr std::size_t kErrorBodyBytes = 200;
constexpr std::size_t kPreviewBytes = 500;
constexpr std::size_t kParseErrorBodyBytes = 300;
constexpr std::size_t kTracedBodyBelow = 1000;
constexpr std::int64_t kLastRetryDelaySeconds = 5;  // a retry is allowed while the delay is below this

void trace(const Environment& env, const std::string& line) {
    if (env.trace) env.trace(line);
}

std::string cut(std::string_view body, std::size_t bytes) { return std::string(text::truncate_at_char_boundary(body, bytes)); }

bool is_success(long status) { return status >= 200 && status <= 299; }

std::string search_preview(const std::string& body) {
    if (body.empty()) return "empty";
    if (body.size() <= kPreviewBytes) return body;
    return cut(body, kPreviewBytes) + "...";
}

}  // namespace

std::optional<std::vector<CloudSongVo>> read_song_reply(std::string_view body) {
    const json::Kind<CloudSongVo> song = cloud_song_vo_record().kind();
    try {
        return ruoyi_data_or_error(parse_ruoyi_response(body, json::kinds::list_of(song)));
    } catch (const json::Error&) {
    }
    try {
        return ruoyi_data_or_error(parse_ruoyi_response(body, page_record(song).kind())).records;
    } catch (const json::Error&) {
    }
    try {
        const json::Node root = json::parse(body);
        return json::kinds::list_of(song).read(root, json::Context(body));
    } catch (const json::Error&) {
    }
    return std::nullopt;
}

std::vector<CloudSongCandidate> search_cloud_tracks(ServiceContext& ctx, std::string_view keyword) {
    const std::string_view trimmed = text::trim(keyword);
    if (trimmed.empty()) return {};
    const Environment& env = ctx.env();
    const std::string base = base_url(env);
    const std::string url = base + "/app/music/song/searchSongs";
    const std::string full = url + "?" + form_urlencode({{"keyword", std::string(trimmed)}});

    std::chrono::seconds delay(1);
    const auto wait_and_double = [&] {
        if (env.sleep) env.sleep(delay);
        delay *= 2;
    };
    std::string body;
    while (true) {
        HttpClient client;
        trace(env, "[search] GET " + url + "?keyword=...");
        HttpResponse response;
        try {
            response = client.send("GET", full, std::nullopt);
        } catch (const AppError& error) {
            if (delay.count() < kLastRetryDelaySeconds && is_retryable_error(error)) {
                trace(env, "[retry] search 网络错误, " + std::to_string(delay.count()) + "s 后重试: " + error.message());
                wait_and_double();
                continue;
            }
            throw;
        }
        if (response.body_error) throw *response.body_error;
        if (!is_success(response.status)) {
            AppError error = AppError::custom("HTTP " + status_text(response.status) + ": " + cut(response.body, kErrorBodyBytes));
            if (delay.count() < kLastRetryDelaySeconds && response.status >= 500 && response.status <= 599) {
                trace(env, "[retry] search HTTP " + status_text(response.status) + ", " + std::to_string(delay.count()) +
                               "s 后重试");
                wait_and_double();
                continue;
            }
            throw error;
        }
        trace(env, "[search] RESP " + status_text(response.status) + ": " + std::to_string(response.body.size()) + " bytes");
        body = std::move(response.body);
        break;
    }
    auto songs = read_song_reply(body);
    if (!songs) throw AppError::custom("搜索响应解析失败: " + search_preview(body));
    return to_cloud_song_candidates(std::move(*songs), base);
}

std::vector<CloudSongCandidate> list_hot_cloud_tracks(ServiceContext& ctx, std::int64_t limit) {
    const Environment& env = ctx.env();
    const std::string base = base_url(env);
    const std::string url = base + "/app/music/song/listHotSongs";
    const std::string limit_text = std::to_string(limit);
    HttpClient client;
    trace(env, "[hots] GET " + url + "?limit=" + limit_text);
    HttpResponse response = client.send("GET", url + "?" + form_urlencode({{"limit", limit_text}}), std::nullopt);
    if (response.body_error) throw *response.body_error;
    if (!is_success(response.status))
        throw AppError::custom("HTTP " + status_text(response.status) + ": " + cut(response.body, kErrorBodyBytes));
    trace(env, "[hots] RESP " + status_text(response.status) + ": " + std::to_string(response.body.size()) + " bytes");
    auto songs = read_song_reply(response.body);
    if (!songs) throw AppError::custom("热门歌曲解析失败: " + cut(response.body, kPreviewBytes));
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

std::string get_or_add_song_request_json(const std::string& name, const std::optional<std::string>& artist,
                                         const std::string& audio_url) {
    json::Ordered body = json::Ordered::object();
    body["name"] = name;
    if (artist) body["artistName"] = *artist;
    body["audioUrl"] = audio_url;
    return json::dump(body);
}

db::MusicTrack prepare_cloud_track(ServiceContext& ctx, const CloudSongCandidate& candidate) {
    const std::string name(text::trim(candidate.name));
    if (name.empty()) throw AppError::invalid_input("歌曲名称不能为空");
    const std::string audio(text::trim(candidate.audioUrl));
    if (audio.empty()) throw AppError::invalid_input("音频链接不能为空");
    std::optional<std::string> artist;
    if (candidate.artistName && !text::trim(*candidate.artistName).empty())
        artist = std::string(text::trim(*candidate.artistName));

    const Environment& env = ctx.env();
    const std::string base = base_url(env);
    HttpClient client;
    const std::string url = base + "/app/music/song/getOrAddSong";
    const std::string request = get_or_add_song_request_json(name, artist, service_relative_audio_url(audio, base));
    trace(env, "[prepare] REQUEST: " + request + " -> " + url);
    client.header("Content-Type", "application/json");
    HttpResponse response = client.send("POST", url, request);
    if (response.body_error) throw *response.body_error;
    const std::string& body = response.body;
    trace(env, "[prepare] RESP " + status_text(response.status) + ": " + std::to_string(body.size()) + " bytes");
    if (body.size() < kTracedBodyBelow) trace(env, "[prepare] body: " + body);
    if (!is_success(response.status)) throw AppError::custom("HTTP " + status_text(response.status) + ": " + body);

    RuoyiResponse<CloudSongVo> envelope;
    try {
        envelope = parse_ruoyi_response(body, cloud_song_vo_record().kind());
    } catch (const json::Error& e) {
        throw AppError::custom(std::string("解析失败: ") + e.what() + " — " + cut(body, kParseErrorBodyBytes));
    }
    CloudSongVo song = ruoyi_data_or_error(std::move(envelope));
    if (!song.audioUrl || text::trim(*song.audioUrl).empty()) throw AppError::custom("服务端歌曲缺少 audioUrl");

    db::MusicTrack track;
    track.id = song.id ? "cloud:" + *song.id : "cloud:url:" + *song.audioUrl;
    track.source = "cloud";
    track.remote_id = song.id;
    track.title = std::move(song.name);
    track.artist_name = std::move(song.artistName);
    track.album = std::move(song.album);
    track.duration = parse_duration_value(std::move(song.duration));
    track.cover_url = std::move(song.coverUrl);
    track.lyric = std::move(song.lyric);
    track.lyric_url = std::move(song.lyricUrl);
    std::string audio_url = std::move(*song.audioUrl);
    if (audio_url.starts_with('/')) {
        std::string_view trimmed_base = base;
        while (!trimmed_base.empty() && trimmed_base.back() == '/') trimmed_base.remove_suffix(1);
        audio_url.insert(0, trimmed_base);
    }
    track.audio_url = std::move(audio_url);
    track.is_available = true;
    track.is_favorited = song.isFavorited.value_or(false);

    db::upsert_track(ctx.state(), track);
    auto stored = db::find_track_by_id(ctx.state(), track.id);
    if (!stored) throw AppError::custom("云端歌曲保存后未找到");
    return std::move(*stored);
}

}  // namespace quillora::services
