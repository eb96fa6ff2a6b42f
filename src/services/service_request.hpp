#pragma once
// One exchange with the online service, described once and run by one executor: the address
// and query, the credential it carries, the body and its headers, how many attempts it may
// make, what a broken reply body means, and the trace lines it writes. Every command's request
// is one such description; the executor builds a new client for each attempt, reads the token
// afresh each time (the database lock only for that), confines redirects of requests that carry
// a body or the token to the service's own origin, and keeps reply bodies below kMaxReplyBytes.
//
//   ServiceRequest request{.url = service_url(ctx, "/app/music/song/listHotSongs")};
//   request.query = {{"limit", "50"}};
//   HttpResponse reply = exchange(ctx, request);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "services/context.hpp"
#include "services/http_client.hpp"
#include "services/service_url.hpp"

namespace quillora::services {

/// Which Authorization a request sends.
enum class Credential {
    None,              ///< anonymous
    IfStored,          ///< "Bearer " + the token when a non-empty one is stored, else nothing
    Required,          ///< require_access_token: none stored fails; an empty one sends "Bearer "
    RequiredNonEmpty,  ///< none or an empty one stored fails with "请先登录音乐账号"
    ServiceOnly,       ///< require_access_token for an address of the service's own origin;
                       ///< nothing for other hosts or when it fails in any way
};

/// What a reply whose body breaks off after its headers becomes.
enum class BrokenBody {
    Fail,   ///< the read error is the call's error
    Empty,  ///< the body counts as empty, unless time ran out while reading it
    Keep,   ///< left in HttpResponse::body_error for the caller
};

/// The trace lines of one request; an empty text writes no line.
struct RequestTraces {
    /// Before each send, with the attempt number (1, 2, ...).
    std::function<std::string(int attempt)> request;
    /// After the reply's body has been read (broken body already handled): the lines to write.
    std::function<std::vector<std::string>(const HttpResponse&)> reply;
    /// Before the wait after a send that failed, with the attempt, the wait in seconds, the error.
    std::function<std::string(int attempt, long wait_seconds, const AppError&)> network_retry;
    /// Before the wait after a 5xx reply, with the attempt, the wait in seconds, the status.
    std::function<std::string(int attempt, long wait_seconds, long status)> status_retry;
};

struct ServiceRequest {
    std::string method = "GET";
    std::string url;  ///< the whole address without its query
    QueryPairs query;
    std::optional<std::string> body;
    /// Headers besides Authorization (Content-Type, encrypt-key).
    std::vector<std::pair<std::string, std::string>> headers;
    Credential credential = Credential::None;
    /// Set: the Authorization sent instead of the credential's, for a token read before (and
    /// perhaps deleted since); it keeps redirects within the service as the credential's does.
    std::optional<std::string> authorization;
    BrokenBody broken_body = BrokenBody::Fail;
    /// Sends at most this many times; a failed send and a 5xx reply are tried again after
    /// waits of 1 s, 2 s, 4 s and so on. A refusal of the client itself is never repeated.
    int attempts = 1;
    /// Set: a 2xx body goes here piece by piece instead of into memory, up to stream_limit
    /// bytes; stream_start learns the reply's length and type before the first piece.
    std::function<bool(std::string_view)> stream_to;
    std::function<void(const StreamStart&)> stream_start;
    std::uint64_t stream_limit = UINT64_MAX;
    RequestTraces traces;
};

/// The Authorization value "Bearer " + the stored token; an empty stored token gives "Bearer ".
/// Throws InvalidInput "请先登录音乐账号" when none is stored.
[[nodiscard]] std::string require_access_token(db::DbState& state);

/// Io and Http errors, and Custom texts that begin with "HTTP 5".
[[nodiscard]] bool is_retryable_error(const AppError& error);

/// Runs the request and answers its last reply, whatever its status. Throws AppError: the
/// credential's refusal, the client's errors (Http), a broken body under BrokenBody::Fail.
[[nodiscard]] HttpResponse exchange(const ServiceContext& ctx, const ServiceRequest& request);

/// The Authorization value the credential gives, or none. Throws as the credential's table says.
[[nodiscard]] std::optional<std::string> authorization_for(const ServiceContext& ctx, Credential credential,
                                                           std::string_view url);

/// The normalised base address followed by the path. Throws AppError::InvalidInput.
[[nodiscard]] std::string service_url(const ServiceContext& ctx, std::string_view path);

/// How much of the body an error for a reply outside 2xx shows.
enum class ErrorBody {
    Cut,    ///< at most 200 bytes, cut at a character boundary
    Whole,  ///< the whole body up to kMaxErrorBodyBytes
};
/// The body of a 2xx reply; any other status throws Custom "{prefix}HTTP {status}: {body}".
[[nodiscard]] std::string success_body(HttpResponse&& reply, ErrorBody shown = ErrorBody::Cut,
                                       std::string_view prefix = {});
/// As the client's own status check: a status in 400-599 throws the Http error of
/// error_for_status; then a broken body throws its read error. Otherwise the body.
[[nodiscard]] std::string body_unless_error_status(HttpResponse&& reply, std::string_view url);

/// A text cut at a character boundary to at most `bytes` bytes.
[[nodiscard]] std::string cut_text(std::string_view text, std::size_t bytes);
/// The reply preview of the "[http] RESP" lines: whole up to 500 bytes, else cut and followed
/// by "... (truncated)".
[[nodiscard]] std::string reply_preview(std::string_view body);

// ---- the three request helpers of the catalogue, collection and account code -----------------

/// One POST, PUT or DELETE with the stored (non-empty) token and an optional JSON body.
[[nodiscard]] std::string send_authorized_json(ServiceContext& ctx, std::string_view method, std::string_view path,
                                               const std::optional<std::string>& body);
/// One GET with the query pairs, with the token when a non-empty one is stored.
[[nodiscard]] std::string get_authorized_query(ServiceContext& ctx, std::string_view path, const QueryPairs& query);
/// A GET with the token, tried up to three times (waits of 1 s and 2 s) on network failures and
/// 5xx replies.
[[nodiscard]] std::string get_with_retry(ServiceContext& ctx, std::string_view path);

}  // namespace quillora::services
