#include "services/online_songs.hpp"

#include <chrono>

#include "core/text.hpp"
#include "services/envelope.hpp"
#include "services/http_client.hpp"

namespace quillora::services {

namespace {

constexpr std::size_t kErrorBodyBytes = 200;
constexpr std::size_t kPreviewBytes = 500;
constexpr std::int64_t kLastRetryDelaySeconds = 5;  // a retry is allowed while the delay is below this

void trace(const commands::Environment& env, const std::string& line) {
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

std::vector<CloudSongCandidate> search_cloud_tracks(commands::CommandContext& ctx, std::string_view keyword) {
    const std::string_view trimmed = text::trim(keyword);
    if (trimmed.empty()) return {};
    const commands::Environment& env = ctx.env();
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

std::vector<CloudSongCandidate> list_hot_cloud_tracks(commands::CommandContext& ctx, std::int64_t limit) {
    const commands::Environment& env = ctx.env();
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

}  // namespace quillora::services
