/*
 * The development service's HTTP side: every route registered through get/post/put/del is wrapped
 * so that the request is first appended to the log, then answered by a queued scripted reply for
 * its path if one matches its method, and only otherwise by the area's own handler. The log and
 * the per-path script queues share one mutex, since requests may be served concurrently. POST
 * /__dev/script fills the queues, GET /__dev/requests reads the log, and POST /__dev/reset empties
 * both and runs each area's reset. bind adds the catch-all fallbacks, so it must come after every
 * area has registered its routes and before listen.
 */
#include "dev_server.hpp"

#include <algorithm>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace devservice {

namespace {

// Compact output (indent -1) with no ASCII escaping; invalid UTF-8 in strings is replaced instead
// of making dump throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// method, cutAt, repeat and headers are taken only when they have the right type, so a negative
// cutAt or repeat is ignored. A body that is not a string is sent as its JSON text: {"body": {"a":
// 1}} gives the body {"a":1}.
ScriptedReply script_from(const Json& item) {
    ScriptedReply out;
    if (item.contains("method") && item["method"].is_string()) out.method = item["method"].get<std::string>();
    out.status = item.value("status", 200);
    if (item.contains("body"))
        out.body = item["body"].is_string() ? item["body"].get<std::string>() : dump(item["body"]);
    out.content_type = item.value("contentType", out.content_type);
    out.delay_ms = item.value("delayMs", 0);
    if (item.contains("cutAt") && item["cutAt"].is_number_unsigned()) out.cut_at = item["cutAt"].get<std::size_t>();
    if (item.contains("repeat") && item["repeat"].is_number_unsigned()) out.repeat = item["repeat"].get<std::size_t>();
    out.chunked = item.value("chunked", false);
    if (item.contains("headers") && item["headers"].is_object())
        for (const auto& [name, value] : item["headers"].items())
            if (value.is_string()) out.headers.emplace_back(name, value.get<std::string>());
    // {"fillerHeaders": {"count": N, "bytes": M}}: N headers "X-Filler-I" of M bytes each, made
    // here, so that a test of a huge head need not send the head itself to set it up.
    if (item.contains("fillerHeaders") && item["fillerHeaders"].is_object()) {
        const Json& filler = item["fillerHeaders"];
        const auto count = filler.value("count", std::size_t{0});
        const auto bytes = filler.value("bytes", std::size_t{0});
        // {"count": 3, "bytes": 4} adds X-Filler-0, X-Filler-1 and X-Filler-2, each with the value
        // "hhhh".
        for (std::size_t i = 0; i < count; ++i)
            out.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(bytes, 'h'));
    }
    // {"fill": {"mark": "@", "bytes": N, "char": "a"}}: the body's first `mark` becomes N bytes of
    // `char`, made here, so that a test of a reply of megabytes (a huge token in a JSON body)
    // need not send them; read and parsed under the sanitizers on a busy machine, they held the
    // script hook's answer back for longer than a client waits.
    if (item.contains("fill") && item["fill"].is_object()) {
        const Json& fill = item["fill"];
        const std::string mark = fill.value("mark", std::string());
        const std::string fill_char = fill.value("char", std::string("a"));
        // Only the first occurrence of the mark is replaced. An empty mark, a mark not in the
        // body, or a char that is not exactly one byte leaves the body as it is. With the body
        // {"t":"@"} and bytes 5, the body becomes {"t":"aaaaa"}.
        const std::size_t at = mark.empty() ? std::string::npos : out.body.find(mark);
        if (at != std::string::npos && fill_char.size() == 1)
            out.body.replace(at, mark.size(), std::string(fill.value("bytes", std::size_t{0}), fill_char[0]));
    }
    return out;
}

}  // namespace

DevServer::DevServer() { add_hooks(); }

void DevServer::reply(httplib::Response& res, const Json& value, int status) {
    res.status = status;
    res.set_content(dump(value), "application/json;charset=utf-8");
}

void DevServer::get(const std::string& pattern, Handler handler) { route("GET", pattern, std::move(handler)); }
void DevServer::post(const std::string& pattern, Handler handler) { route("POST", pattern, std::move(handler)); }
void DevServer::put(const std::string& pattern, Handler handler) { route("PUT", pattern, std::move(handler)); }
void DevServer::del(const std::string& pattern, Handler handler) { route("DELETE", pattern, std::move(handler)); }

void DevServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    // Scripted replies are logged too, and the log index reaches the handler so that it can attach
    // a decrypted body later through note_decrypted.
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        const std::size_t index = record(req);
        if (play_script(req, res)) return;
        handler(req, res, index);
    };
    if (method == "GET") m_http.Get(pattern, wrapped);
    else if (method == "POST") m_http.Post(pattern, wrapped);
    else if (method == "PUT") m_http.Put(pattern, wrapped);
    else if (method == "DELETE") m_http.Delete(pattern, wrapped);
    else if (method == "PATCH") m_http.Patch(pattern, wrapped);
}

std::size_t DevServer::record(const httplib::Request& req) {
    RecordedRequest entry;
    entry.method = req.method;
    entry.target = req.target;
    for (const auto& [name, value] : req.headers) {
        // httplib adds these for its own bookkeeping; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        entry.headers.emplace_back(name, value);
    }
    entry.body = req.body;
    std::lock_guard guard(m_mutex);
    m_requests.push_back(std::move(entry));
    // The index is the entry's position in the log and holds only until a reset clears the log.
    return m_requests.size() - 1;
}

void DevServer::note_decrypted(std::size_t request, std::string text) {
    std::lock_guard guard(m_mutex);
    // An index past the end, such as one from before a reset, is dropped.
    if (request < m_requests.size()) m_requests[request].decrypted_body = std::move(text);
}

bool DevServer::play_script(const httplib::Request& req, httplib::Response& res) {
    std::optional<ScriptedReply> script;
    {
        std::lock_guard guard(m_mutex);
        // Scripts are keyed by the path without the query, so the query string does not affect
        // matching, while the log keeps the full target.
        auto it = m_scripts.find(req.path);
        if (it == m_scripts.end()) return false;
        auto& queue = it->second;
        // The first queued reply whose method matches, or that names none, is taken. Replies for
        // other methods keep their places, so each method sees its replies in queue order.
        for (auto q = queue.begin(); q != queue.end(); ++q) {
            if (q->method && *q->method != req.method) continue;
            script = std::move(*q);
            queue.erase(q);
            break;
        }
        // A queue emptied by this take is erased. A queue with no matching reply stays in place
        // untouched.
        if (queue.empty()) m_scripts.erase(it);
    }
    if (!script) return false;
    // The delay is a plain sleep, so the thread serving this request is held for the whole time.
    if (script->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script->delay_ms));
    res.status = script->status;
    for (const auto& [name, value] : script->headers) res.set_header(name, value);
    // Chunked wins over repeat and cut_at. The provider writes one whole copy of the body per call
    // and calls done once the count runs out: repeat 3 sends three copies, and repeat 0 sends an
    // empty chunked body.
    if (script->chunked && !script->body.empty()) {
        auto body = std::make_shared<std::string>(std::move(script->body));
        auto left = std::make_shared<std::size_t>(script->repeat);
        res.set_chunked_content_provider(script->content_type, [body, left](std::size_t, httplib::DataSink& sink) {
            if (*left == 0) {
                sink.done();
                return true;
            }
            --*left;
            return sink.write(body->data(), body->size());
        });
    } else if (script->repeat != 1 && !script->body.empty()) {
        auto body = std::make_shared<std::string>(std::move(script->body));
        // For example, a 10-byte body with repeat 3 promises 30 bytes, and repeat 0 promises none.
        const std::size_t total = body->size() * script->repeat;
        res.set_content_provider(total, script->content_type,
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // The offset modulo the body size is the position inside the
                                     // current copy, and each write stops at that copy's end. With
                                     // a 10-byte body, offset 25 gives start 5 and writes at most
                                     // 5 bytes.
                                     const std::size_t start = offset % body->size();
                                     return sink.write(body->data() + start, std::min(length, body->size() - start));
                                 });
    } else if (script->cut_at && *script->cut_at < script->body.size()) {
        auto body = std::make_shared<std::string>(std::move(script->body));
        const std::size_t cut = *script->cut_at;
        res.set_content_provider(body->size(), script->content_type,
                                 [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < cut) sink.write(body->data() + offset, cut - offset);
                                     return false;  // drops the connection with the body unfinished
                                 });
    } else {
        // This branch also serves empty bodies that asked for chunked or repeat.
        res.set_content(script->body, script->content_type);
    }
    return true;
}

void DevServer::dev_view(const std::string& name, std::function<Json()> view) {
    // Views, like the hooks below, are registered on the library directly, not through route, so
    // they are neither logged nor scriptable.
    m_http.Get("/__dev/" + name,
               [view = std::move(view)](const httplib::Request&, httplib::Response& res) { reply(res, view()); });
}

void DevServer::add_hooks() {
    m_http.Post("/__dev/script", [this](const httplib::Request& req, httplib::Response& res) {
        // The parser is called with exceptions off, so malformed JSON comes back as a discarded
        // value instead of throwing.
        Json items = Json::parse(req.body, nullptr, false);
        if (items.is_discarded() || !(items.is_object() || items.is_array()))
            return reply(res, {{"error", "the body must be a JSON object or array"}}, 400);
        if (items.is_object()) items = Json::array({items});
        std::size_t queued = 0;
        std::lock_guard guard(m_mutex);
        for (const Json& item : items) {
            // An item without a string path stops with 400, but copies queued for the items before
            // it stay queued.
            if (!item.is_object() || !item.contains("path") || !item["path"].is_string())
                return reply(res, {{"error", "every script needs a \"path\""}}, 400);
            // Each copy counts as one reply: times 3 queues three, and times 0 or a negative value
            // queues none.
            const int times = item.value("times", 1);
            for (int i = 0; i < times; ++i, ++queued)
                m_scripts[item["path"].get<std::string>()].push_back(script_from(item));
        }
        reply(res, {{"queued", queued}});
    });
    m_http.Get("/__dev/requests", [this](const httplib::Request&, httplib::Response& res) {
        Json out = Json::array();
        std::lock_guard guard(m_mutex);
        for (const RecordedRequest& r : m_requests) {
            Json headers = Json::array();
            for (const auto& [name, value] : r.headers) headers.push_back(Json::array({name, value}));
            out.push_back({{"method", r.method},
                           {"target", r.target},
                           {"headers", std::move(headers)},
                           {"body", r.body},
                           {"decryptedBody", r.decrypted_body ? Json(*r.decrypted_body) : Json(nullptr)}});
        }
        reply(res, out);
    });
    m_http.Post("/__dev/reset", [this](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard guard(m_mutex);
            m_requests.clear();
            m_scripts.clear();
        }
        // Area resets run after the lock is released.
        for (const auto& reset : m_resets) reset();
        reply(res, {{"reset", true}});
    });
}

void DevServer::add_fallbacks() {
    // Paths no area serves still take scripted replies, and are otherwise unknown.
    auto fallback = [](const httplib::Request&, httplib::Response& res, std::size_t) {
        reply(res, {{"code", 404}, {"msg", "没有找到对应的资源"}, {"data", nullptr}}, 404);
    };
    // The fallback goes through route, so unknown paths are logged and can be scripted. It is the
    // only route here registered for PATCH. The library tries handlers in the order they were
    // registered, so this ".*" pattern has to come after every area's routes.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) route(method, ".*", fallback);
}

int DevServer::bind(int port) {
    // Without the library's SO_REUSEPORT: with it, port 0 can be given a port that another
    // process already listens on, and the requests are then shared between the two.
    m_http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    add_fallbacks();
    // The chosen free port is returned; main treats a result of zero or below as failure.
    if (port == 0) return m_http.bind_to_any_port("127.0.0.1");
    return m_http.bind_to_port("127.0.0.1", port) ? port : -1;
}

void DevServer::listen() { m_http.listen_after_bind(); }

// The same {code, msg, data} shape that the fallback's 404 uses.
Json envelope(int code, const std::string& msg, Json data) {
    return {{"code", code}, {"msg", msg}, {"data", std::move(data)}};
}

// Each byte gives two digits, high nibble first: the byte 0xA5 becomes "a5", and an empty input
// gives an empty string.
std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

}  // namespace devservice
