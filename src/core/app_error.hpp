#pragma once
// The one error type of the back end and its IPC form.
//
// Every service and database routine throws AppError; the command dispatcher alone turns it into
// the ErrorPayload that the page receives. Two commands answer with a payload of their own code
// (see CommandFailure); everything the IPC layer refuses by itself is a plain text (ArgumentError).

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/record_schema_fwd.hpp"

namespace quillora {

enum class ErrorKind { Io, Database, Json, Http, NotFound, InvalidInput, Custom };

/// {code, message}: how a failed own command answers the page.
struct ErrorPayload {
    std::string code;
    std::string message;
    bool operator==(const ErrorPayload&) const = default;
};
[[nodiscard]] const RecordSchema<ErrorPayload>& schema_of(records::Tag<ErrorPayload>);

class AppError : public std::exception {
public:
    AppError(ErrorKind kind, std::string detail) : m_kind(kind), m_detail(std::move(detail)), m_message(compose()) {}

    static AppError io(std::string detail) { return {ErrorKind::Io, std::move(detail)}; }
    static AppError database(std::string detail) { return {ErrorKind::Database, std::move(detail)}; }
    static AppError json(std::string detail) { return {ErrorKind::Json, std::move(detail)}; }
    static AppError http(std::string detail) { return {ErrorKind::Http, std::move(detail)}; }
    static AppError not_found(std::string detail) { return {ErrorKind::NotFound, std::move(detail)}; }
    static AppError invalid_input(std::string detail) { return {ErrorKind::InvalidInput, std::move(detail)}; }
    static AppError custom(std::string detail) { return {ErrorKind::Custom, std::move(detail)}; }

    [[nodiscard]] ErrorKind kind() const noexcept { return m_kind; }
    /// The carried value's own text, without the prefix.
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }
    /// The display text: the variant's fixed prefix followed by the detail.
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }
    [[nodiscard]] std::string_view code() const noexcept;
    /// Variant name and the detail in quotes, for diagnostics: NotFound("…").
    [[nodiscard]] std::string debug() const;
    [[nodiscard]] ErrorPayload payload() const { return {std::string(code()), m_message}; }

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string compose() const;

    ErrorKind m_kind;
    std::string m_detail;
    std::string m_message;
};

/// A failure that a command reports with a payload of its own making (a code outside AppError's).
class CommandFailure : public std::exception {
public:
    explicit CommandFailure(ErrorPayload payload) : m_payload(std::move(payload)) {}
    [[nodiscard]] const ErrorPayload& payload() const noexcept { return m_payload; }
    const char* what() const noexcept override { return m_payload.message.c_str(); }

private:
    ErrorPayload m_payload;
};

/// A refusal of the IPC layer itself (missing or ill-typed argument, unknown name, ACL): the page
/// receives the text alone, not an ErrorPayload.
class ArgumentError : public std::exception {
public:
    explicit ArgumentError(std::string text) : m_text(std::move(text)) {}
    [[nodiscard]] const std::string& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

/// The text of every operation that finds the database lock poisoned.
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

}  // namespace quillora
