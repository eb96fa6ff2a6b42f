/*
 * Maps each ErrorKind to a variant name, a payload code and a message prefix, and builds from that
 * one table AppError's code, its display message and its diagnostic text, next to the schema that
 * writes an ErrorPayload as {code, message}.
 */
#include "core/app_error.hpp"

#include "core/record_schema.hpp"

namespace quillora {

const RecordSchema<ErrorPayload>& schema_of(records::Tag<ErrorPayload>) {
    namespace k = json::kinds;
    static const RecordSchema<ErrorPayload> schema("ErrorPayload",
                                                   {records::field("code", &ErrorPayload::code, k::text()),
                                                    records::field("message", &ErrorPayload::message, k::text())});
    return schema;
}

namespace {
struct VariantInfo {
    std::string_view name;
    std::string_view code;
    std::string_view prefix;
};

constexpr VariantInfo info(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Io: return {"Io", "IO_ERROR", "IO 错误: "};
    case ErrorKind::Database: return {"Database", "DATABASE_ERROR", "数据库错误: "};
    case ErrorKind::Json: return {"Json", "JSON_ERROR", "JSON 解析错误: "};
    case ErrorKind::Http: return {"Http", "HTTP_ERROR", "HTTP 错误: "};
    case ErrorKind::NotFound: return {"NotFound", "NOT_FOUND", "未找到: "};
    case ErrorKind::InvalidInput: return {"InvalidInput", "INVALID_INPUT", "参数无效: "};
    case ErrorKind::Custom: return {"Custom", "INTERNAL", ""};
    }
    // Reached only by a value outside the enumerators; it answers as Custom.
    return {"Custom", "INTERNAL", ""};
}
}  // namespace

std::string_view AppError::code() const noexcept { return info(m_kind).code; }

// Called from the constructor to fill m_message; m_kind and m_detail are declared before it, so
// they are already set by then.
std::string AppError::compose() const {
    std::string out(info(m_kind).prefix);
    out += m_detail;
    return out;
}

std::string AppError::debug() const {
    std::string out(info(m_kind).name);
    out += "(\"";
    // Quotes and backslashes get a backslash in front: a NotFound detail a"b gives
    // NotFound("a\"b").
    for (char c : m_detail) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\")";
    return out;
}

}  // namespace quillora
