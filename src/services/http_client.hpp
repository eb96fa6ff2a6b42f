#pragma once
// The HTTP side of the online music service: the base address, one client per request, the
// status text, and the three request helpers that the catalogue, collection and account code is
// built on. Every failure is an AppError; replies outside 2xx become Custom "HTTP {}: {}".
//
// Nothing is kept between calls: each call (each attempt of get_with_retry) builds its own
// client and reads the token afresh. The database lock is held only while the token is read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/context.hpp"
#include "core/app_error.hpp"

namespace quillora::services {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

/// "404 Not Found": the code and its standard reason phrase ("<unknown status code>" without one).
[[nodiscard]] std::string status_text(long status);

/// Trims white space and every trailing "/", then requires http:// or https://.
/// Throws AppError::InvalidInput.
[[nodiscard]] std::string normalize_base_url(std::string_view raw);
/// The configured base address, normalised.
[[nodiscard]] std::string base_url(const commands::Environment& env);

/// application/x-www-form-urlencoded text of the pairs ("a=1&b=x+y"), as browsers write forms.
[[nodiscard]] std::string form_urlencode(const QueryPairs& pairs);
/// The pairs as the trace lines show them: [("k", "v"), ...].
[[nodiscard]] std::string debug_pairs(const QueryPairs& pairs);

/// What came back from one exchange.
struct HttpResponse {
    long status = 0;
    std::string body;   ///< the body as text: UTF-8, invalid sequences replaced
    std::string bytes;  ///< the body as received (audio and other binary replies)
    /// Set when the status line and headers arrived but the body could not be read whole.
    std::optional<AppError> body_error;
};

/// One request of the online service, sent by a client of its own (a libcurl easy handle).
/// The wrapper owns the handle and its header list; it is the one place where libcurl's codes
/// become AppError::Http.
class HttpClient {
public:
    /// A new client with the program's user agent, 20 s total time-out and up to 10 redirects.
    /// Throws AppError::Http when libcurl cannot create one.
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    /// Adds a request header. A value with control characters (CR and LF above all, which libcurl
    /// would send as they stand) puts the request in error, so that send() fails without sending.
    HttpClient& header(std::string_view name, std::string_view value);
    /// Hands the body of a 2xx reply to `sink` piece by piece as it arrives, instead of keeping
    /// it in HttpResponse (which then holds no body). The body of any other reply is not read:
    /// the transfer stops at its first piece. A sink that returns false stops the transfer too;
    /// either stop is reported in HttpResponse::body_error.
    HttpClient& stream_body_to(std::function<bool(std::string_view)> sink);
    /// Sends. A failure to connect or to send, a time-out or a request in error throws
    /// AppError::Http; an address longer than kMaxUrlBytes throws AppError::InvalidInput without
    /// sending; a failure while reading the body is reported in HttpResponse::body_error.
    HttpResponse send(std::string_view method, const std::string& url, const std::optional<std::string>& body);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The longest address a request may have. libcurl refuses a request head past 1 MiB with
/// "Out of memory", which would read as a network failure and be retried; no server takes such
/// an address anyway.
inline constexpr std::size_t kMaxUrlBytes = 256 * 1024;

/// The user agent every request carries.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
inline constexpr std::string_view kNotLoggedIn = "请先登录音乐账号";
inline constexpr std::string_view kJsonContentType = "application/json;charset=utf-8";

/// The Authorization value "Bearer " + the stored token; an empty stored token gives "Bearer ".
/// Throws InvalidInput "请先登录音乐账号" when none is stored.
[[nodiscard]] std::string require_access_token(db::DbState& state);

/// Io and Http errors, and Custom texts that begin with "HTTP 5".
[[nodiscard]] bool is_retryable_error(const AppError& error);

/// One POST, PUT or DELETE with the stored (non-empty) token and an optional JSON body.
[[nodiscard]] std::string send_authorized_json(commands::CommandContext& ctx, std::string_view method,
                                               std::string_view path, const std::optional<std::string>& body);
/// One GET with the query pairs, with the token when a non-empty one is stored.
[[nodiscard]] std::string get_authorized_query(commands::CommandContext& ctx, std::string_view path,
                                               const QueryPairs& query);
/// A GET with the token, tried up to three times (waits of 1 s and 2 s) on network failures and
/// 5xx replies.
[[nodiscard]] std::string get_with_retry(commands::CommandContext& ctx, std::string_view path);

/// The error of a reply with a status in 400-599, as the client reports an error status:
/// "HTTP status client error (400 Bad Request) for url (…)".
[[nodiscard]] AppError error_for_status(long status, std::string_view url);

}  // namespace quillora::services
