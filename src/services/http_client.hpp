#pragma once
// The HTTP side of the online music service: the base address, the client that each request
// builds for itself (the one place where libcurl's codes become AppError::Http), and the status
// text. What one exchange of the service does with it is service_request.hpp's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "services/context.hpp"
#include "services/service_url.hpp"

namespace quillora::services {

/// "404 Not Found": the code and its standard reason phrase ("<unknown status code>" without one).
[[nodiscard]] std::string status_text(long status);

/// Trims white space and every trailing "/", then requires http:// or https://.
/// Throws AppError::InvalidInput.
[[nodiscard]] std::string normalize_base_url(std::string_view raw);
/// The configured base address, normalised.
[[nodiscard]] std::string base_url(const Environment& env);

/// The pairs as the trace lines show them: [("k", "v"), ...].
[[nodiscard]] std::string debug_pairs(const QueryPairs& pairs);

/// What came back from one exchange.
struct HttpResponse {
    long status = 0;
    std::string body;          ///< the body as text: UTF-8, invalid sequences replaced
    std::string bytes;         ///< the body as received (audio and other binary replies)
    std::string content_type;  ///< the reply's Content-Type, empty without one
    /// Set when the status line and headers arrived but the body could not be read whole.
    std::optional<AppError> body_error;
    /// The body broke off because the exchange ran out of time (body_error says so).
    bool timed_out = false;
};

/// What a streamed body's receiver learns before its first piece.
struct StreamStart {
    std::optional<std::uint64_t> length;  ///< the reply's Content-Length, when it gave one
    std::string content_type;             ///< the reply's Content-Type, empty without one
};

/// One request of the online service, sent by a client of its own (a libcurl easy handle).
/// The wrapper owns the handle and its header list; it is the one place where libcurl's codes
/// become AppError::Http.
class HttpClient {
public:
    /// A new client with the program's user agent, the time limits of HttpTimeouts' defaults
    /// (the head within 10 s, the whole exchange within 20 s) and up to 10 redirects.
    /// Throws AppError::Http when libcurl cannot create one.
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    /// Adds a request header. A value with control characters (CR and LF above all, which libcurl
    /// would send as they stand) or longer than kMaxHeaderValueBytes puts the request in error,
    /// so that send() fails without sending.
    HttpClient& header(std::string_view name, std::string_view value);
    /// Follows redirects only to the scheme, host and port of `url`; a redirect anywhere else
    /// makes send() fail without sending. Requests with a body or a credential use this, so
    /// that neither reaches another host.
    HttpClient& redirects_within(std::string_view url);
    /// Hands the body of a 2xx reply to `sink` piece by piece as it arrives, instead of keeping
    /// it in HttpResponse (which then holds no body). The body of any other reply is not read:
    /// the transfer stops at its first piece. A sink that returns false stops the transfer too;
    /// either stop is reported in HttpResponse::body_error.
    HttpClient& stream_body_to(std::function<bool(std::string_view)> sink);
    /// Called once before the first piece of a streamed body.
    HttpClient& on_stream_start(std::function<void(const StreamStart&)> start);
    /// The most a streamed body may hold (a kept one holds at most kMaxReplyBytes): a longer one
    /// ends the exchange as soon as its length is announced or passed. No limit by default.
    HttpClient& stream_limit(std::uint64_t bytes);
    /// Replaces the time limits (large downloads take longer, tests wait less).
    HttpClient& time_limits(const HttpTimeouts& limits);
    /// Sends. A failure to connect or to send, a time-out before the reply's head is complete,
    /// a request in error, a refused redirect and a body above its limit throw AppError::Http;
    /// an address longer than kMaxUrlBytes throws AppError::InvalidInput without sending; a
    /// failure while reading the body, its time-out included, is reported in
    /// HttpResponse::body_error. The messages of time-outs begin with "time-out: ".
    HttpResponse send(std::string_view method, const std::string& url, const std::optional<std::string>& body);
    /// True after send() refused the request or the reply by a rule of the client (a header
    /// value that cannot be sent, a body above its limit, a redirect to another host): sending
    /// again would meet the same refusal.
    [[nodiscard]] bool refused_reply() const noexcept;
    /// True after send() ended the exchange because the body was above its limit.
    [[nodiscard]] bool body_too_large() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The most a reply body kept in memory may hold: far above any reply of the service (lists
/// of songs and playlists), far below what would hurt the program. A longer body ends the
/// exchange as soon as its length is known or the limit is passed.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{8} * 1024 * 1024;
/// The longest request header value the client sends (the Authorization header with its
/// token above all): servers commonly refuse a head of more than 8 to 16 KiB, and libcurl one
/// past 1 MiB with "Out of memory".
inline constexpr std::size_t kMaxHeaderValueBytes = std::size_t{8} * 1024;
/// The most of a reply body that an error message carries.
inline constexpr std::size_t kMaxErrorBodyBytes = 4096;

/// A byte count as limits are written in messages: "8 MiB" when it is a whole number of
/// mebibytes, else "N bytes".
[[nodiscard]] std::string byte_count_text(std::uint64_t bytes);

/// The body as an error message shows it: whole up to kMaxErrorBodyBytes, else cut at a
/// character boundary and marked "... (truncated)".
[[nodiscard]] std::string error_body_text(std::string_view body);

/// The longest address a request may have. libcurl refuses a request head past 1 MiB with
/// "Out of memory", which would read as a network failure and be retried; no server takes such
/// an address anyway.
inline constexpr std::size_t kMaxUrlBytes = std::size_t{256} * 1024;

/// The user agent every request carries.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
inline constexpr std::string_view kNotLoggedIn = "请先登录音乐账号";
inline constexpr std::string_view kJsonContentType = "application/json;charset=utf-8";

/// The error of a reply with a status in 400-599, as the client reports an error status:
/// "HTTP status client error (400 Bad Request) for url (…)".
[[nodiscard]] AppError error_for_status(long status, std::string_view url);

}  // namespace quillora::services
