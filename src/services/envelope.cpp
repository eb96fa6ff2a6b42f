/*
 * Out-of-line helpers for the reply envelope: a payload kind that accepts any JSON value, the
 * untyped envelope parse with a form that returns none instead of throwing, and the AppError
 * builders for reader errors, unsuccessful envelopes and a list that neither reading could parse.
 */
#include "services/envelope.hpp"

namespace quillora::services {

json::Kind<json::Node> any_value() {
    // The reader hands back the node as it stands and rejects nothing, so with this kind only the
    // envelope's own fields can make a parse fail.
    return {[](const json::Node& value, const json::Context&) { return value; }, {}, json::TypeText{}};
}

RuoyiResponse<json::Node> parse_ruoyi_value_response(std::string_view body) {
    return parse_ruoyi_response(body, any_value());
}

std::optional<RuoyiResponse<json::Node>> try_parse_ruoyi_value_response(std::string_view body) {
    try {
        return parse_ruoyi_value_response(body);
    } catch (const json::Error&) {
        // Only json::Error becomes none; any other exception still propagates to the caller.
        return std::nullopt;
    }
}

AppError json_error(const json::Error& error) { return AppError::json(error.what()); }

AppError decode_error(const json::Error& error) {
    return AppError::http(std::string("error decoding response body: ") + error.what());
}

AppError envelope_error(std::int32_t code, const std::optional<std::string>& msg) {
    // Checked first, so a code-200 envelope ignores msg: it reaches here only because data was
    // absent. For example, code 500 with msg "x" gives Custom "x", and code 500 without a msg
    // gives the status text ending in 500.
    if (code == 200) return AppError::custom("服务端响应缺少 data");
    if (msg) return AppError::custom(*msg);
    return AppError::custom("服务端返回错误状态: " + std::to_string(code));
}

AppError list_parse_error(std::string_view label, const std::string& plain_error, const std::string& paged_error) {
    return AppError::custom("解析 " + std::string(label) + " 失败: 非分页错误=" + plain_error +
                            ", 分页错误=" + paged_error);
}

std::optional<std::string> deserialize_id_text(const json::Node& value, const json::Context& ctx) {
    return json::kinds::id_text().read(value, ctx);
}

}  // namespace quillora::services
