/*
 * Wraps one libcurl easy handle per HttpClient and turns what it reports into an HttpResponse or
 * an AppError::Http. The builder methods store headers, the redirect origin, the streaming sink
 * and the limits in Impl; a builder failure is kept in request_error and only thrown by send().
 * send() completes the header list, sets the address and method, then runs curl_easy_perform,
 * which drives three callbacks on the same Impl. on_header tracks each reply head and refuses
 * foreign redirects and over-long announced bodies, on_body keeps or streams the body, and
 * on_progress enforces the head time limit. Afterwards send() checks the flags those callbacks
 * set, in a fixed order, before it looks at libcurl's result code.
 */
#include "services/http_client.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "core/text.hpp"

namespace quillora::services {

namespace {

constexpr long kMaxRedirects = 10;
/// The head of one reply, all its lines together (libcurl refuses a single line above 100 KiB
/// itself, and a head above 300 KB, both as if memory had run out).
constexpr std::size_t kMaxHeadBytes = std::size_t{256} * 1024;
// How much of a refused redirect's address the error message quotes, cut at a character boundary.
constexpr std::size_t kErrorBodyBytes = 200;

// curl_global_init has to run before any easy handle is used and is not thread-safe itself;
// call_once runs it once per process even when clients are built on several threads.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// A header value may hold tabs, visible characters and bytes above 0x7F; anything else would
/// end the header line early or smuggle another one in.
bool is_valid_header_value(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// Only token characters pass: letters, digits and the listed punctuation. A colon, space or
// control byte would break the "Name: value" line, and an empty name is refused too.
bool is_valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

/// "10 s", or "1500 ms" for a limit that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// For example, "the reply's head did not arrive" with a limit of 10000 ms gives "time-out: the
// reply's head did not arrive within 10 s (url)".
AppError time_out(std::string_view what, std::chrono::milliseconds limit, std::string_view url) {
    return AppError::http("time-out: " + std::string(what) + " within " + duration_text(limit) + " (" +
                          std::string(url) + ")");
}

/// The status code of a status line ("HTTP/1.1 200 OK"), 0 when it has none.
long status_of_line(std::string_view line) {
    // Reads up to three digits after the first space. For example, "HTTP/1.1 404 Not Found" gives
    // 404 and "HTTP/2 200" gives 200; a non-digit within those three places gives 0, and a line
    // that ends sooner yields the digits read so far.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    long status = 0;
    for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

void append_hex(std::string& out, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    out += buf;
}

void append_debug_text(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = text::next_code_point(s, i);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += "\\u{";
            append_hex(out, static_cast<unsigned>(cp));
            out += '}';
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    out += '"';
}

}  // namespace

// ---- status, address, query ----------------------------------------------------------------

std::string status_text(long status) {
    std::string_view phrase;
    switch (status) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 102: phrase = "Processing"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 207: phrase = "Multi-Status"; break;
    case 208: phrase = "Already Reported"; break;
    case 226: phrase = "IM Used"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 305: phrase = "Use Proxy"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 402: phrase = "Payment Required"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 406: phrase = "Not Acceptable"; break;
    case 407: phrase = "Proxy Authentication Required"; break;
    case 408: phrase = "Request Timeout"; break;
    case 409: phrase = "Conflict"; break;
    case 410: phrase = "Gone"; break;
    case 411: phrase = "Length Required"; break;
    case 412: phrase = "Precondition Failed"; break;
    case 413: phrase = "Payload Too Large"; break;
    case 414: phrase = "URI Too Long"; break;
    case 415: phrase = "Unsupported Media Type"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 417: phrase = "Expectation Failed"; break;
    case 418: phrase = "I'm a teapot"; break;
    case 421: phrase = "Misdirected Request"; break;
    case 422: phrase = "Unprocessable Entity"; break;
    case 423: phrase = "Locked"; break;
    case 424: phrase = "Failed Dependency"; break;
    case 426: phrase = "Upgrade Required"; break;
    case 428: phrase = "Precondition Required"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 431: phrase = "Request Header Fields Too Large"; break;
    case 451: phrase = "Unavailable For Legal Reasons"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    case 505: phrase = "HTTP Version Not Supported"; break;
    case 506: phrase = "Variant Also Negotiates"; break;
    case 507: phrase = "Insufficient Storage"; break;
    case 508: phrase = "Loop Detected"; break;
    case 510: phrase = "Not Extended"; break;
    case 511: phrase = "Network Authentication Required"; break;
    default: phrase = "<unknown status code>"; break;
    }
    return std::to_string(status) + " " + std::string(phrase);
}

std::string normalize_base_url(std::string_view raw) {
    std::string_view s = text::trim(raw);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) throw AppError::invalid_input("在线音乐服务地址不能为空");
    if (!s.starts_with("http://") && !s.starts_with("https://"))
        throw AppError::invalid_input("在线音乐服务地址必须以 http:// 或 https:// 开头");
    return std::string(s);
}

std::string base_url(const Environment& env) { return normalize_base_url(env.service.base_url); }

std::string debug_pairs(const QueryPairs& pairs) {
    std::string out = "[";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += ", ";
        out += '(';
        append_debug_text(out, pairs[i].first);
        out += ", ";
        append_debug_text(out, pairs[i].second);
        out += ')';
    }
    out += ']';
    return out;
}

// For example, 8388608 gives "8 MiB" and 8192 gives "8192 bytes"; 0 gives "0 bytes", because the
// MiB form needs at least one MiB.
std::string byte_count_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string error_body_text(std::string_view body) {
    // A body of exactly kMaxErrorBodyBytes stays whole. The marker is appended after the cut, so a
    // cut result is a little longer than the limit.
    if (body.size() <= kMaxErrorBodyBytes) return std::string(body);
    std::string out(text::truncate_at_char_boundary(body, kMaxErrorBodyBytes));
    out += "... (truncated)";
    return out;
}

AppError error_for_status(long status, std::string_view url) {
    // Every status below 500 is named a client error. For example, 503 gives "HTTP status server
    // error (503 Service Unavailable) for url (…)".
    const char* side = status >= 500 ? "server" : "client";
    return AppError::http(std::string("HTTP status ") + side + " error (" + status_text(status) + ") for url (" +
                          std::string(url) + ")");
}

// ---- the client -----------------------------------------------------------------------------

struct HttpClient::Impl {
    using Clock = std::chrono::steady_clock;

    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    // A builder or header-list failure, held until send() throws it. No code here clears it, so
    // once it is set every later send() fails.
    std::optional<std::string> request_error;
    // The current reply's body when no sink is set. It is cleared at each new status line, so a
    // redirect's body is not carried into the final reply.
    std::string raw_body;
    std::function<bool(std::string_view)> sink;
    std::function<void(const StreamStart&)> stream_start;
    // UINT64_MAX means no limit for a streamed body.
    std::uint64_t stream_limit = UINT64_MAX;
    std::uint64_t streamed = 0;  ///< bytes of the current reply handed to the sink
    HttpTimeouts limits;
    Clock::time_point head_started;  ///< when the wait for the current reply's head began
    long head_status = 0;            ///< the status line of the head being read
    bool headers_complete = false;
    bool head_timed_out = false;
    std::optional<Origin> redirect_origin;        ///< set: redirects only within this origin
    std::optional<std::string> refused_redirect;  ///< the address a refused redirect named
    // Set by on_body or allows_length when a body passes its limit; send() reports this first.
    bool too_large = false;
    std::size_t head_bytes = 0;  ///< of the head being read
    bool head_too_large = false;
    // libcurl writes its detailed message here because CURLOPT_ERRORBUFFER points at it.
    char error_buffer[CURL_ERROR_SIZE] = {};

    // handle is null when curl_easy_init failed in the constructor, and headers stays null until
    // the first line is added.
    ~Impl() {
        if (headers) curl_slist_free_all(headers);
        if (handle) curl_easy_cleanup(handle);
    }

    // curl_slist_append returns null on failure and leaves the old list as it was, so the list is
    // replaced only on success and the failure is recorded for send().
    void add_header_line(const std::string& line) {
        curl_slist* next = curl_slist_append(headers, line.c_str());
        if (!next) {
            request_error = "out of memory while building the request headers";
            return;
        }
        headers = next;
    }

    [[nodiscard]] AppError failure(CURLcode code) const {
        // libcurl's detail names the host and port; its general text is the fallback.
        return AppError::http(error_buffer[0] != '\0' ? std::string(error_buffer)
                                                      : std::string(curl_easy_strerror(code)));
    }

    [[nodiscard]] std::string content_type() const {
        char* type = nullptr;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
        return type ? std::string(type) : std::string();
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->sink) {
            // A streamed body is only wanted from a successful reply; returning a short count
            // makes libcurl stop the transfer.
            long status = 0;
            // The status of the reply being received: redirects pass through here too while
            // libcurl follows them.
            curl_easy_getinfo(impl->handle, CURLINFO_RESPONSE_CODE, &status);
            // The body of a redirect on the way to the final reply is dropped, not kept.
            if (status >= 300 && status <= 399) return size * count;
            // A non-redirect reply outside 2xx stops at its first piece. send() then sees a failed
            // result after the head completed and reports it in body_error, not as a throw.
            if (status < 200 || status > 299) return 0;
            // Written as a subtraction so the check does not overflow with the UINT64_MAX default;
            // streamed never passes stream_limit here. For example, with a limit of 1000 and 900
            // streamed, a 200-byte piece is refused.
            if (size * count > impl->stream_limit - impl->streamed) {
                impl->too_large = true;
                return 0;
            }
            impl->streamed += size * count;
            // std::exchange empties stream_start, so the callback fires for the first accepted
            // piece only, and never again unless on_stream_start is called anew.
            if (auto start = std::exchange(impl->stream_start, nullptr)) {
                curl_off_t length = -1;
                curl_easy_getinfo(impl->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                start(StreamStart{
                    length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt,
                    impl->content_type()});
            }
            // A sink that returns false stops the transfer; the piece's bytes are already counted
            // in streamed.
            return impl->sink(std::string_view(data, size * count)) ? size * count : 0;
        }
        // A body sent without a Content-Length is caught here as its bytes arrive.
        if (impl->raw_body.size() + size * count > kMaxReplyBytes) {
            impl->too_large = true;
            return 0;
        }
        impl->raw_body.append(data, size * count);
        return size * count;
    }

    [[nodiscard]] long current_status() const {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    /// A redirect to another origin is refused before libcurl follows it: the transfer stops
    /// while the redirect's headers are read.
    [[nodiscard]] bool allows_location(std::string_view value) {
        const long status = current_status();
        // Without redirects_within every Location passes. So does one on a non-3xx reply, which
        // libcurl does not follow.
        if (!redirect_origin || status < 300 || status > 399) return true;
        char* current = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
        const std::string location(text::trim(value));
        // Resolved against the current effective address, so a relative Location such as "/next"
        // keeps the origin. One that cannot be resolved is refused.
        const auto target = resolve_url(current ? current : "", location);
        if (target && origin_of(*target) == redirect_origin) return true;
        // The resolved address when there is one, else the raw Location text, for send()'s
        // message.
        refused_redirect = target.value_or(location);
        return false;
    }

    /// A body that announces more than its limit is refused before any of it arrives. A
    /// redirect's body is never kept, and a streamed one only from a 2xx reply.
    [[nodiscard]] bool allows_length(std::string_view value) {
        const long status = current_status();
        if (status >= 300 && status <= 399) return true;
        // The body of a non-2xx reply is not streamed anyway (on_body stops at its first piece),
        // so its length does not matter.
        if (sink && (status < 200 || status > 299)) return true;
        const std::uint64_t limit = sink ? stream_limit : kMaxReplyBytes;
        const std::string_view digits = text::trim(value);
        std::uint64_t length = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return true;  // libcurl judges a malformed length itself
            // Stops accumulating once the value is past the limit. For example, with the 8 MiB
            // limit, "99999999999" stops after eight digits, already above it, and is refused.
            if (length > limit) break;
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // A length exactly equal to the limit is allowed.
        if (length <= limit) return true;
        too_large = true;
        return false;
    }

    /// Called by libcurl about once a second at the least, also while nothing arrives: a head
    /// that is not complete in time ends the exchange.
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* impl = static_cast<Impl*>(self);
        // Returning nonzero aborts the transfer. head_started is set in send() and again after
        // each redirect's head, so each reply gets the full head limit.
        if (impl->headers_complete || Clock::now() - impl->head_started <= impl->limits.head) return 0;
        impl->head_timed_out = true;
        return 1;
    }

    // A status line starts a new reply (a redirect or an interim 1xx one before the last); the
    // empty line ends its headers. Seeing that end for the last reply tells a broken body apart
    // from a failed exchange.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        std::string_view line(data, size * count);
        // A status line resets the count, so the limit applies to each reply's head separately,
        // status line included.
        if (line.starts_with("HTTP/")) impl->head_bytes = 0;
        impl->head_bytes += line.size();
        // Returning less than the size given makes libcurl abort; send() turns the flag into its
        // "head is too large" error.
        if (impl->head_bytes > kMaxHeadBytes) {
            impl->head_too_large = true;
            return 0;
        }
        if (line.starts_with("HTTP/")) {
            impl->headers_complete = false;
            impl->head_status = status_of_line(line);
            // A new reply drops whatever body bytes the previous one delivered.
            impl->raw_body.clear();
            impl->streamed = 0;
        } else if (line == "\r\n" || line == "\n") {
            // An interim reply (100 Continue) is still waiting for the real head.
            if (impl->head_status >= 100 && impl->head_status <= 199) return size * count;
            impl->headers_complete = true;
            // The reply a redirect leads to gets its own head time.
            if (impl->head_status >= 300 && impl->head_status <= 399) impl->head_started = Clock::now();
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon);
            const std::string_view value = line.substr(colon + 1);
            // Names are compared case-insensitively. A refusal aborts while the head is read,
            // before libcurl follows the Location or receives any body.
            if (text::iequals(name, "location") && !impl->allows_location(value)) return 0;
            if (text::iequals(name, "content-length") && !impl->allows_length(value)) return 0;
        }
        return size * count;
    }
};

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>()) {
    global_init();
    m_impl->handle = curl_easy_init();
    if (!m_impl->handle) throw AppError::http("failed to create the HTTP client (curl_easy_init)");
    CURL* h = m_impl->handle;
    // Every result is gathered first and the first failure throws. The error buffer is set first
    // so that later failures can carry libcurl's detail. NOPROGRESS must be 0, or libcurl never
    // calls on_progress and the head limit does nothing.
    const CURLcode codes[] = {
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_impl->error_buffer),
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str()),
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m_impl->limits.total.count())),
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects),
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::on_body),
        curl_easy_setopt(h, CURLOPT_WRITEDATA, m_impl.get()),
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::on_header),
        curl_easy_setopt(h, CURLOPT_HEADERDATA, m_impl.get()),
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::on_progress),
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, m_impl.get()),
    };
    for (CURLcode code : codes)
        if (code != CURLE_OK) throw m_impl->failure(code);
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpClient& HttpClient::header(std::string_view name, std::string_view value) {
    if (!is_valid_header_name(name)) {
        m_impl->request_error = "builder error: invalid HTTP header name";
    } else if (!is_valid_header_value(value)) {
        m_impl->request_error = "builder error: invalid HTTP header value for " + std::string(name);
    } else if (value.size() > kMaxHeaderValueBytes) {
        m_impl->request_error = "builder error: the HTTP header value for " + std::string(name) + " has " +
                                std::to_string(value.size()) + " bytes, more than the limit of " +
                                byte_count_text(kMaxHeaderValueBytes);
    } else if (value.empty()) {
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        m_impl->add_header_line(std::string(name) + ";");
    } else {
        m_impl->add_header_line(std::string(name) + ": " + std::string(value));
    }
    return *this;
}

HttpClient& HttpClient::redirects_within(std::string_view url) {
    m_impl->redirect_origin = origin_of(url);
    // An address without an origin allows no redirect at all.
    if (!m_impl->redirect_origin) m_impl->redirect_origin = Origin{};
    return *this;
}

// A stored builder error counts as well; a head time-out does not, so the caller may retry after
// one.
bool HttpClient::refused_reply() const noexcept {
    return m_impl->too_large || m_impl->head_too_large || m_impl->refused_redirect.has_value() ||
           m_impl->request_error.has_value();
}

bool HttpClient::body_too_large() const noexcept { return m_impl->too_large; }

HttpClient& HttpClient::stream_body_to(std::function<bool(std::string_view)> sink) {
    m_impl->sink = std::move(sink);
    return *this;
}

HttpClient& HttpClient::on_stream_start(std::function<void(const StreamStart&)> start) {
    m_impl->stream_start = std::move(start);
    return *this;
}

HttpClient& HttpClient::stream_limit(std::uint64_t bytes) {
    m_impl->stream_limit = bytes;
    return *this;
}

// limits.head is only read by on_progress; limits.total becomes libcurl's limit for the whole
// exchange, and a value libcurl rejects is kept for send() to throw.
HttpClient& HttpClient::time_limits(const HttpTimeouts& limits) {
    m_impl->limits = limits;
    if (curl_easy_setopt(m_impl->handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count())) != CURLE_OK)
        m_impl->request_error = "builder error: invalid time-out";
    return *this;
}

HttpResponse HttpClient::send(std::string_view method, const std::string& url, const std::optional<std::string>& body) {
    // A builder failure stops the request before anything is sent.
    if (m_impl->request_error) throw AppError::http(*m_impl->request_error + " (" + url + ")");
    if (url.size() > kMaxUrlBytes)
        throw AppError::invalid_input("请求地址过长: " + std::to_string(url.size()) + " 字节");
    CURL* h = m_impl->handle;
    // libcurl adds a form Content-Type to every POST and may ask for 100-continue; the service
    // gets exactly the headers the caller set.
    bool has_content_type = false;
    // Looks for a Content-Type that header() set, in either the "Name:" form or the empty-value
    // "Name;" form, comparing the first 13 characters case-insensitively.
    for (curl_slist* item = m_impl->headers; item; item = item->next)
        if (text::iequals(std::string_view(item->data).substr(0, 13), "Content-Type:") ||
            text::iequals(std::string_view(item->data).substr(0, 13), "Content-Type;"))
            has_content_type = true;
    // A header name with nothing after the colon tells libcurl to drop its own header of that
    // name, so "Content-Type:" removes the form type and "Expect:" removes 100-continue.
    if (!has_content_type) m_impl->add_header_line("Content-Type:");
    m_impl->add_header_line("Expect:");
    // Catches a failed append of the two lines above.
    if (m_impl->request_error) throw AppError::http(*m_impl->request_error);

    std::vector<CURLcode> codes;
    codes.push_back(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    codes.push_back(curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_impl->headers));
    if (method == "GET") {
        codes.push_back(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    } else {
        // A missing body is sent as an empty one. COPYPOSTFIELDS makes libcurl keep its own copy,
        // so payload does not have to outlive this call.
        const std::string& payload = body ? *body : std::string();
        codes.push_back(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())));
        codes.push_back(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.c_str()));
        // Other methods, such as PUT, keep the POST body setup and only replace the method name.
        if (method != "POST") codes.push_back(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, std::string(method).c_str()));
    }
    for (CURLcode code : codes)
        if (code != CURLE_OK) throw m_impl->failure(code);

    // Emptied so that failure() falls back to curl_easy_strerror unless this transfer wrote a
    // message.
    m_impl->error_buffer[0] = '\0';
    // Starts the head timer that on_progress compares against.
    m_impl->head_started = Impl::Clock::now();
    const CURLcode result = curl_easy_perform(h);
    // The callbacks' flags are checked before libcurl's result, because each of them made libcurl
    // end with only a generic write or abort error.
    if (m_impl->too_large)
        throw AppError::http("response body larger than the limit of " +
                             byte_count_text(m_impl->sink ? m_impl->stream_limit : kMaxReplyBytes) + " (" + url + ")");
    if (m_impl->refused_redirect)
        throw AppError::http("redirect to another host not followed: " +
                             std::string(text::truncate_at_char_boundary(*m_impl->refused_redirect, kErrorBodyBytes)) +
                             " (" + url + ")");
    if (m_impl->head_timed_out) throw time_out("the reply's head did not arrive", m_impl->limits.head, url);
    // libcurl tells a head line above its own limit as memory that ran out (it did not).
    if (m_impl->head_too_large || (result == CURLE_OUT_OF_MEMORY && !m_impl->headers_complete)) {
        // Also set for the out-of-memory case, so refused_reply() reports it.
        m_impl->head_too_large = true;
        throw AppError::http("the reply's head is too large: more than " + std::to_string(kMaxHeadBytes / 1024) +
                             " KiB, or a line of more than 100 KiB (" + url + ")");
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    if (result != CURLE_OK) {
        // A status and the end of the last head both arrived, so the failure came while the body
        // was read. A connection dropped mid-body then returns a response with body_error instead
        // of throwing.
        const bool in_body = status != 0 && m_impl->headers_complete;
        const bool timed_out = result == CURLE_OPERATION_TIMEDOUT;
        if (!in_body) {
            if (timed_out) throw time_out("no reply arrived", m_impl->limits.total, url);
            throw m_impl->failure(result);
        }
        // A body time-out is named by the total limit, since the head limit was already met.
        response.body_error = timed_out ? time_out("the reply's body was not read whole", m_impl->limits.total, url)
                                        : m_impl->failure(result);
        response.timed_out = timed_out;
    }
    response.content_type = m_impl->content_type();
    response.status = status;
    // The lossy text copy is taken before raw_body is moved into bytes; with a sink both stay
    // empty.
    response.body = text::utf8_lossy(m_impl->raw_body);
    response.bytes = std::move(m_impl->raw_body);
    return response;
}

}  // namespace quillora::services
