#pragma once
// The service's reply envelope {code, msg, data}, its pages {records}, and the list rule that
// every list command applies. The envelope is read for any payload kind; a record that goes in
// a list needs only its json::Record:
//
//   auto playlists = parse_list_response(body, music_playlist_record(), "playlists");
//   auto profile   = parse_ruoyi_response(body, ruoyi_user_info_record().kind());

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json_read.hpp"

namespace quillora::services {

template <class T>
struct RuoyiResponse {
    std::int32_t code = 0;
    std::optional<std::string> msg;
    std::optional<T> data;
};

template <class T>
struct PageData {
    std::vector<T> records;
};

/// The envelope read with the payload kind (null and a missing "data" give none).
template <class T>
json::Record<RuoyiResponse<T>> ruoyi_record(json::Kind<T> payload) {
    return json::Record<RuoyiResponse<T>>(
        "RuoyiResponse", {json::field("code", &RuoyiResponse<T>::code, json::kinds::i32()),
                          json::field("msg", &RuoyiResponse<T>::msg, json::kinds::optional_text()),
                          json::field("data", &RuoyiResponse<T>::data, json::kinds::optional(std::move(payload)))});
}

/// A page of elements; "records" must be there and be an array.
template <class T>
json::Record<PageData<T>> page_record(json::Kind<T> element) {
    return json::Record<PageData<T>>(
        "PageData", {json::field("records", &PageData<T>::records, json::kinds::list_of(std::move(element)))});
}

/// Any JSON value, taken as it is.
[[nodiscard]] json::Kind<json::Node> any_value();

/// Reads the reply text as an envelope of this payload kind. Throws json::Error.
template <class T>
RuoyiResponse<T> parse_ruoyi_response(std::string_view body, json::Kind<T> payload) {
    return ruoyi_record(std::move(payload)).parse(body);
}

/// The envelope with an untyped payload. Throws json::Error; the caller picks the AppError.
[[nodiscard]] RuoyiResponse<json::Node> parse_ruoyi_value_response(std::string_view body);

/// The envelope with an untyped payload, or none when the text is no envelope at all (for the
/// replies where that is no error in itself).
[[nodiscard]] std::optional<RuoyiResponse<json::Node>> try_parse_ruoyi_value_response(std::string_view body);

/// The error of an envelope that is not a success (code other than 200, or 200 without data).
[[nodiscard]] AppError envelope_error(std::int32_t code, const std::optional<std::string>& msg);

/// The success rule: the payload of a code-200 envelope; otherwise Custom with the msg as sent,
/// "服务端返回错误状态: {code}" without one, or "服务端响应缺少 data".
template <class T>
T ruoyi_data_or_error(RuoyiResponse<T> envelope) {
    if (envelope.code == 200 && envelope.data) return std::move(*envelope.data);
    throw envelope_error(envelope.code, envelope.msg);
}

/// The payload of a reply text under the success rule. A text that is no envelope of this
/// payload kind throws the AppError that `unreadable` makes of the reader's json::Error.
template <class T, class F>
T ruoyi_data(std::string_view body, json::Kind<T> payload, F&& unreadable) {
    RuoyiResponse<T> envelope;
    try {
        envelope = parse_ruoyi_response(body, std::move(payload));
    } catch (const json::Error& e) {
        throw unreadable(e);
    }
    return ruoyi_data_or_error(std::move(envelope));
}

/// A reader's error as the Json error of a reply (the cover upload, playlist changes).
[[nodiscard]] AppError json_error(const json::Error& error);
/// A reader's error as the HTTP client reports a body that is not the expected JSON.
[[nodiscard]] AppError decode_error(const json::Error& error);

/// The list failure of both readings.
[[nodiscard]] AppError list_parse_error(std::string_view label, const std::string& plain_error,
                                        const std::string& paged_error);

/// The list rule: the payload as a plain array, or else as a page; the success rule decides
/// the outcome of whichever reading succeeds first.
template <class T>
std::vector<T> parse_list_response(std::string_view body, const json::Record<T>& element, std::string_view label) {
    std::string plain_error;
    try {
        auto envelope = parse_ruoyi_response(body, json::kinds::list_of(element.kind()));
        return ruoyi_data_or_error(std::move(envelope));
    } catch (const json::Error& e) {
        plain_error = e.what();
    }
    try {
        auto envelope = parse_ruoyi_response(body, page_record(element.kind()).kind());
        return ruoyi_data_or_error(std::move(envelope)).records;
    } catch (const json::Error& e) {
        throw list_parse_error(label, plain_error, e.what());
    }
}

/// Ids sent as texts or numbers (the record field kind json::kinds::id_text()).
[[nodiscard]] std::optional<std::string> deserialize_id_text(const json::Node& value, const json::Context& ctx);

}  // namespace quillora::services
