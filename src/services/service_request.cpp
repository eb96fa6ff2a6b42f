/*
 * Sends requests to the online service and turns the replies into body text or errors. A
 * ServiceRequest describes one call. exchange works out its Authorization header from the stored
 * token under the request's Credential rule on every attempt, sends it through a fresh HttpClient,
 * applies the broken-body rule, and retries network errors and 5xx statuses with waits that double
 * from one second. success_body and body_unless_error_status then accept or reject the reply by
 * status. The three helpers at the end fill in a request (credential, body, retry count, trace
 * callbacks) and hand it to exchange and then success_body.
 */
#include "services/service_request.hpp"

#include <chrono>

#include "core/text.hpp"
#include "database/config_table.hpp"
#include "database/setting_keys.hpp"

namespace quillora::services {

namespace {

// Error replies are quoted in messages up to this many bytes, and trace previews up to
// kPreviewBytes, both cut on a character boundary.
constexpr std::size_t kErrorBodyBytes = 200;
constexpr std::size_t kPreviewBytes = 500;

// Only 2xx counts, so a redirect status that reaches success_body is reported as an error.
bool is_success(long status) { return status >= 200 && status <= 299; }

void trace_line(const ServiceContext& ctx, const std::string& line) {
    if (!line.empty()) ctx.trace(line);
}

/// The stored token, or none. Lookup errors (a poisoned lock) end the call.
std::optional<std::string> stored_token(db::DbState& state) {
    return db::get_config_value(state, db::keys::kAccessToken);
}

std::string bearer(const std::string& token) { return "Bearer " + token; }

}  // namespace

// Checks only that a token is stored: an empty stored token still passes and gives "Bearer " with
// nothing after it, unlike the RequiredNonEmpty rule.
std::string require_access_token(db::DbState& state) {
    auto token = stored_token(state);
    if (!token) throw AppError::invalid_input(std::string(kNotLoggedIn));
    return bearer(*token);
}

// Decides whether exchange may try again after a thrown error: Io and Http errors always, custom
// errors only when their detail starts with "HTTP 5", and every other kind never.
bool is_retryable_error(const AppError& error) {
    switch (error.kind()) {
    case ErrorKind::Io:
    case ErrorKind::Http: return true;
    case ErrorKind::Custom: return error.detail().starts_with("HTTP 5");
    default: return false;
    }
}

std::optional<std::string> authorization_for(const ServiceContext& ctx, Credential credential, std::string_view url) {
    switch (credential) {
    case Credential::None: return std::nullopt;
    case Credential::IfStored: {
        auto token = stored_token(ctx.state());
        // A missing or empty token means a request without the header, not an error.
        if (!token || token->empty()) return std::nullopt;
        return bearer(*token);
    }
    case Credential::Required: return require_access_token(ctx.state());
    case Credential::RequiredNonEmpty: {
        auto token = stored_token(ctx.state());
        if (!token || token->empty()) throw AppError::invalid_input(std::string(kNotLoggedIn));
        return bearer(*token);
    }
    case Credential::ServiceOnly:
        // The stored token is the service's own: it goes only to the service's scheme, host
        // and port, never to another host that an audio address may name.
        try {
            if (same_origin(url, base_url(ctx.env()))) return require_access_token(ctx.state());
        } catch (...) {}
        // Reached for another origin, and also when the origin check or the token lookup throws, a
        // missing token included, so this rule never fails the call.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string service_url(const ServiceContext& ctx, std::string_view path) {
    return join_url(base_url(ctx.env()), path);
}

// Each pass of the loop is one attempt. An explicit request.authorization is used as it is;
// otherwise the header is worked out again on every attempt.
HttpResponse exchange(const ServiceContext& ctx, const ServiceRequest& request) {
    const RequestTraces& traces = request.traces;
    const std::string target = with_query(request.url, request.query);
    long wait_seconds = 1;
    // Sleeps only when the environment supplies a sleep hook, but the wait doubles either way, so
    // successive retries report 1, 2, 4 seconds.
    const auto wait = [&] {
        if (ctx.env().sleep) ctx.env().sleep(std::chrono::seconds(wait_seconds));
        wait_seconds *= 2;
    };
    for (int attempt = 1;; ++attempt) {
        const std::optional<std::string> authorization =
            request.authorization ? request.authorization : authorization_for(ctx, request.credential, request.url);
        // A new client for each attempt, so headers, stream target and redirect limit are set
        // afresh each time.
        HttpClient client;
        client.time_limits(ctx.env().http_timeouts);
        if (traces.request) trace_line(ctx, traces.request(attempt));
        if (authorization) client.header("Authorization", *authorization);
        for (const auto& [name, value] : request.headers) client.header(name, value);
        // A body (the encrypted login above all) and the token are the service's alone: a
        // redirect may not carry them to another host.
        if (request.body || authorization) client.redirects_within(request.url);
        if (request.stream_to) client.stream_body_to(request.stream_to).stream_limit(request.stream_limit);
        if (request.stream_start) client.on_stream_start(request.stream_start);

        HttpResponse response;
        try {
            response = client.send(request.method, target, request.body);
        } catch (const AppError& error) {
            // With attempts = 3, network errors on attempts 1 and 2 wait 1 s and 2 s, and a third
            // error is thrown. An attempts value of 1 or less never retries.
            if (attempt >= request.attempts || client.refused_reply() || !is_retryable_error(error)) throw;
            if (traces.network_retry) trace_line(ctx, traces.network_retry(attempt, wait_seconds, error));
            wait();
            continue;
        }
        // Under Fail a broken body is thrown before the status is looked at, so such a 5xx reply
        // is not retried.
        if (response.body_error) {
            switch (request.broken_body) {
            case BrokenBody::Fail: throw *response.body_error;
            case BrokenBody::Empty:
                // A body cut short by the time limit is the time-out it is, not an empty reply
                // (which would then be reported as text that does not read).
                if (response.timed_out) throw *response.body_error;
                response.body.clear();
                response.bytes.clear();
                response.body_error.reset();
                break;
            case BrokenBody::Keep: break;
            }
        }
        // Traced after the broken-body rule, so a cleared body is logged as empty.
        if (traces.reply)
            for (const std::string& line : traces.reply(response)) trace_line(ctx, line);
        // On the last attempt a 5xx reply is returned rather than retried, for the caller's status
        // check to turn into an error.
        if (response.status >= 500 && response.status <= 599 && attempt < request.attempts) {
            if (traces.status_retry) trace_line(ctx, traces.status_retry(attempt, wait_seconds, response.status));
            wait();
            continue;
        }
        return response;
    }
}

// A 2xx body is moved out. Otherwise the message is the prefix, "HTTP ", the status text and the
// body, either cut to kErrorBodyBytes under Cut or passed through error_body_text. A broken body
// is not checked here.
std::string success_body(HttpResponse&& reply, ErrorBody shown, std::string_view prefix) {
    if (is_success(reply.status)) return std::move(reply.body);
    const std::string body =
        shown == ErrorBody::Cut ? cut_text(reply.body, kErrorBodyBytes) : error_body_text(reply.body);
    throw AppError::custom(std::string(prefix) + "HTTP " + status_text(reply.status) + ": " + body);
}

std::string body_unless_error_status(HttpResponse&& reply, std::string_view url) {
    // Any 4xx or 5xx status is reported before a broken body is. Replies from 1xx to 3xx go on to
    // the body check.
    if (reply.status >= 400 && reply.status <= 599) throw error_for_status(reply.status, url);
    if (reply.body_error) throw *reply.body_error;
    return std::move(reply.body);
}

std::string cut_text(std::string_view text, std::size_t bytes) {
    return std::string(text::truncate_at_char_boundary(text, bytes));
}

std::string reply_preview(std::string_view body) {
    if (body.size() <= kPreviewBytes) return std::string(body);
    // A 500-byte body is shown whole. A 501-byte one becomes at most its first 500 bytes plus the
    // marker.
    return cut_text(body, kPreviewBytes) + "... (truncated)";
}

// ---- the three request helpers --------------------------------------------------------------

namespace {
std::vector<std::string> resp_line(const HttpResponse& r) {
    return {"[http] RESP " + status_text(r.status) + " (" + std::to_string(r.body.size()) +
            " bytes): " + reply_preview(r.body)};
}
}  // namespace

std::string send_authorized_json(ServiceContext& ctx, std::string_view method, std::string_view path,
                                 const std::optional<std::string>& body) {
    ServiceRequest request;
    request.method = std::string(method);
    request.url = service_url(ctx, path);
    request.credential = Credential::RequiredNonEmpty;
    request.body = body;
    if (body) request.headers.emplace_back("Content-Type", kJsonContentType);
    // The callback captures request by reference, which holds because exchange runs before this
    // function returns.
    request.traces.reply = [&](const HttpResponse& r) {
        return std::vector<std::string>{"[http] " + request.method + " " + request.url + " RESP " +
                                        status_text(r.status) + " " + cut_text(r.body, kErrorBodyBytes)};
    };
    return success_body(exchange(ctx, request));
}

std::string get_authorized_query(ServiceContext& ctx, std::string_view path, const QueryPairs& query) {
    ServiceRequest request;
    request.url = service_url(ctx, path);
    request.query = query;
    request.credential = Credential::IfStored;
    request.traces.request = [&](int) { return "[http] GET " + request.url + " query=" + debug_pairs(query); };
    request.traces.reply = resp_line;
    return success_body(exchange(ctx, request));
}

std::string get_with_retry(ServiceContext& ctx, std::string_view path) {
    ServiceRequest request;
    request.url = service_url(ctx, path);
    request.credential = Credential::Required;
    // Three attempts with waits of 1 s and 2 s. A broken body counts as an empty reply unless it
    // came from a time-out, and an error reply is quoted whole.
    request.broken_body = BrokenBody::Empty;
    request.attempts = 3;
    request.traces.request = [&](int attempt) {
        return "[http] GET " + request.url + " (attempt " + std::to_string(attempt) + ")";
    };
    request.traces.reply = resp_line;
    request.traces.network_retry = [](int attempt, long wait, const AppError& error) {
        return "[retry] 网络错误 (第" + std::to_string(attempt) + "次), " + std::to_string(wait) +
               "s 后重试: " + error.message();
    };
    request.traces.status_retry = [](int, long wait, long status) {
        return "[retry] HTTP " + status_text(status) + " 服务器错误, " + std::to_string(wait) + "s 后重试";
    };
    return success_body(exchange(ctx, request), ErrorBody::Whole);
}

}  // namespace quillora::services
