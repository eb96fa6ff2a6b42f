// The browser host over real loopback sockets: the session cookie and the key it alone never
// reveals, the host, origin and key gates, hostile bodies, and that strangers, slow clients,
// open streams and slow commands leave the host answering everyone else.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/application.hpp"
#include "app/plugin_assembly.hpp"
#include "core/text.hpp"
#include "hosts/browser/browser_host.hpp"
#include "platform/permissions.hpp"
#include "support/loopback_socket.hpp"
#include "support/silent_service.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using testing_support::SilentService;

namespace {

int connect_to(int port) { return testing_support::connect_to_loopback(port, 10); }

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer closes (every request here says "Connection: close") or the time-out.
std::string read_all(int fd) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

Answer parse_answer(const std::string& raw) {
    Answer a;
    const auto end = raw.find("\r\n\r\n");
    if (raw.size() < 12 || end == std::string::npos) return a;
    a.status = std::stoi(raw.substr(9, 3));
    a.head = raw.substr(0, end);
    a.body = raw.substr(end + 4);
    return a;
}

// One browser host in this process, over a temporary data folder, with a chosen invoke key.
class HostRun {
public:
    explicit HostRun(std::string key = "0123456789abcdefghij", hosts::http::ServerLimits limits = {},
                     std::string service = "http://127.0.0.1:9", bool test_hooks = false)
        : m_app(environment(std::move(service)), os::InvokeKey(std::move(key)), app::build_manifest(), m_permissions,
                m_events),
          m_host(m_app, m_loop, hosts::BrowserHostOptions{0, test_hooks, limits}, m_events) {
        m_backends = std::make_unique<platform::Backends>(m_host.backends());
        app::register_plugins(m_app, *m_backends);
        port = m_host.bind();
        std::promise<void> ready;
        m_loop.post([&] {
            app::setup_app(m_app, m_host);
            m_host.start();
            ready.set_value();
        });
        m_thread = std::thread([this] { m_loop.run(); });
        ready.get_future().get();
        const std::string address = m_host.address();
        secret_target = address.substr(address.find('/', 7));
        exchange = get(secret_target, "");
        const auto at = exchange.head.find("Set-Cookie: ");
        if (at != std::string::npos) {
            set_cookie = exchange.head.substr(at + 12, exchange.head.find("\r\n", at) - at - 12);
            cookie = set_cookie.substr(0, set_cookie.find(';'));
        }
    }
    ~HostRun() {
        m_host.stop();
        m_loop.quit(0);
        m_thread.join();
        m_app.dispatcher().drain();
    }

    [[nodiscard]] std::string host_header() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

    /// `wait_for_answer`: no limit on the silence before and within the answer, for a request
    /// that must be answered however long a loaded machine takes (ctest's limit still holds).
    Answer raw(const std::string& request, bool wait_for_answer = false) const {
        const int fd = wait_for_answer ? testing_support::connect_to_loopback(port) : connect_to(port);
        if (fd < 0) return {};
        send_all(fd, request);
        Answer a = parse_answer(read_all(fd));
        ::close(fd);
        return a;
    }

    Answer get(const std::string& target, const std::string& cookie_value, const std::string& extra = "") const {
        return raw("GET " + target + " HTTP/1.1\r\n" + host_header() +
                   (cookie_value.empty() ? "" : "Cookie: " + cookie_value + "\r\n") + extra +
                   "Connection: close\r\n\r\n");
    }

    std::string ipc_request(const std::string& body, const std::string& key, const std::string& extra = "") const {
        return "POST /ipc HTTP/1.1\r\n" + host_header() + "Cookie: " + cookie + "\r\nQuillora-Invoke-Key: " + key +
               "\r\n" + extra + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    Answer ipc(const std::string& body, const std::string& extra = "") const {
        return raw(ipc_request(body, m_app.key().text(), extra));
    }

    /// Opens an event stream and waits for its first bytes; the socket, or -1.
    int open_stream() const {
        const int fd = connect_to(port);
        send_all(fd, "GET /events?key=" + key() + " HTTP/1.1\r\n" + host_header() + "Cookie: " + cookie + "\r\n\r\n");
        char buffer[256];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    [[nodiscard]] const std::string& key() const { return m_app.key().text(); }
    [[nodiscard]] const std::filesystem::path& dir() const { return m_dir.path(); }

    int port = 0;
    std::string secret_target;  // "/?secret=..."
    Answer exchange;            // the answer to the printed address
    std::string set_cookie;     // its Set-Cookie value
    std::string cookie;         // "name=value"

private:
    commands::Environment environment(std::string service) {
        commands::Environment env;
        env.data_dir = [this] { return std::optional<std::filesystem::path>(m_dir.path()); };
        env.service = {std::move(service), ""};
        env.trace = [](std::string_view) {};
        env.sleep = [](std::chrono::milliseconds) {};
        env.unix_now = [] { return std::int64_t{1'700'000'000}; };
        env.random_bytes = [](unsigned char* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i);
        };
        return env;
    }

    testing_support::TempDir m_dir;
    platform::WindowPermissions m_permissions;
    hosts::EventStreams m_events;
    app::Application m_app;
    os::MainLoop m_loop;
    hosts::BrowserHost m_host;
    std::unique_ptr<platform::Backends> m_backends;
    std::thread m_thread;
};

const std::string kGreet = R"({"cmd":"greet","args":{"name":"Ada"}})";

}  // namespace

TEST(BrowserHost, PrintedSecretIsExchangedOnceForAStrictHttpOnlyCookieAndThePageWithTheKey) {
    HostRun run;
    EXPECT_EQ(run.exchange.status, 200);
    ASSERT_FALSE(run.cookie.empty());
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(run.set_cookie.find(attribute), std::string::npos) << run.set_cookie;
    // This one answer hands the key to the page, which keeps it in its origin's local storage.
    EXPECT_NE(run.exchange.body.find("\"key\":\"" + run.key() + "\""), std::string::npos);
    EXPECT_NE(run.exchange.body.find("localStorage.setItem(\"quillora-invoke-key\""), std::string::npos);
    EXPECT_NE(run.exchange.head.find("\r\nCache-Control: no-store\r\n"), std::string::npos) << run.exchange.head;

    // The secret is spent: the same address again, without the cookie, is refused, and so is a
    // wrong secret; with the cookie the address only leads back to the page.
    EXPECT_EQ(run.get(run.secret_target, "").status, 403);
    EXPECT_EQ(run.get("/?secret=00000000000000000000000000000000", "").status, 403);
    const Answer again = run.get(run.secret_target, run.cookie);
    EXPECT_EQ(again.status, 303);
    EXPECT_NE(again.head.find("\r\nLocation: /\r\n"), std::string::npos) << again.head;
    EXPECT_EQ(again.head.find("Set-Cookie"), std::string::npos);
    EXPECT_EQ(again.body.find(run.key()), std::string::npos);

    // Cookies do not tell ports apart, so each run names its cookie after its port, and the
    // cookie of one run opens nothing of another.
    HostRun other;
    EXPECT_NE(run.cookie.substr(0, run.cookie.find('=')), other.cookie.substr(0, other.cookie.find('=')));
    const std::string foreign =
        run.cookie.substr(0, run.cookie.find('=')) + other.cookie.substr(other.cookie.find('='));
    EXPECT_EQ(run.get("/", foreign).status, 403);
    EXPECT_EQ(run.get("/", run.cookie).status, 200);
}

// The browser sends the cookie to every port of 127.0.0.1, so a server on another port holds it
// as soon as the user's browser visits it. Replayed alone, it must open nothing but the page's
// files, and those must not hold the key.
TEST(BrowserHost, TheCookieAloneRevealsNoKeyAndOpensNothingBehindThePage) {
    HostRun run("0123456789abcdefghij", {}, "http://127.0.0.1:9", true);
    for (const char* page : {"/", "/index.html", "/desktop-lyrics.html", "/no/such/route"}) {
        const Answer a = run.get(page, run.cookie);
        EXPECT_EQ(a.status, 200) << page;
        EXPECT_EQ(a.body.find(run.key()), std::string::npos) << page << " holds the key";
        // The page reads the key from its own storage instead.
        EXPECT_NE(a.body.find("localStorage.getItem(\"quillora-invoke-key\")"), std::string::npos) << page;
    }
    const std::string file = (run.dir() / "app.db").string();
    auto with_cookie = [&](const std::string& method, const std::string& target, const std::string& extra) {
        return run.raw(method + " " + target + " HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie + "\r\n" +
                       extra + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    };
    const std::string key = "Quillora-Invoke-Key: " + run.key() + "\r\n";
    EXPECT_EQ(with_cookie("POST", "/ipc", "").status, 403);
    EXPECT_EQ(with_cookie("GET", "/events", "").status, 403);
    EXPECT_EQ(with_cookie("GET", "/asset?path=" + file, "").status, 403);
    EXPECT_EQ(with_cookie("GET", "/__test/plugins", "").status, 403);
    EXPECT_EQ(with_cookie("GET", "/__test/plugins", key).status, 200);
    EXPECT_EQ(with_cookie("GET", "/asset?key=" + run.key() + "&path=" + file, "").status, 200);
}

// Another page must not show the page in a frame, where it would run with the session and the
// key under the other page's clicks.
TEST(BrowserHost, NoOtherPageMayFrameThePage) {
    HostRun run;
    for (const Answer& a : {run.exchange, run.get("/", run.cookie), run.get("/assets/none.js", run.cookie)}) {
        EXPECT_NE(a.head.find("\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"), std::string::npos) << a.head;
        EXPECT_NE(a.head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << a.head;
    }
}

TEST(BrowserHost, TestRoutesNeedTheCookieAndTheKey) {
    HostRun run("0123456789abcdefghij", {}, "http://127.0.0.1:9", true);
    const std::string answer = "\"/tmp\"";
    auto post_answer = [&](const std::string& cookie, const std::string& key) {
        return run.raw("POST /__test/dialog/answers HTTP/1.1\r\n" + run.host_header() +
                       (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
                       (key.empty() ? "" : "Quillora-Invoke-Key: " + key + "\r\n") +
                       "Content-Length: " + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    };
    auto waiting = [&] {
        const Answer state = run.get("/__test/plugins", run.cookie, "Quillora-Invoke-Key: " + run.key() + "\r\n");
        EXPECT_EQ(state.status, 200) << state.body;
        return json::Ordered::parse(state.body).value("answers", -1);
    };
    EXPECT_EQ(post_answer("", "").status, 403);
    EXPECT_EQ(post_answer("", run.key()).status, 403);
    EXPECT_EQ(post_answer(run.cookie, "").status, 403);
    EXPECT_EQ(run.get("/__test/window/close", "").status, 403);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(post_answer(run.cookie, run.key()).status, 200);
    EXPECT_EQ(waiting(), 1);
}

TEST(BrowserHost, GatesOnHostCookieOriginAndKey) {
    HostRun run;
    const std::string k = run.key();
    const std::string own_origin = "Origin: http://127.0.0.1:" + std::to_string(run.port) + "\r\n";
    const std::string events = "/events?key=0123456789abcdefghij";
    const std::string asset = "/asset?key=0123456789abcdefghij&path=" + (run.dir() / "app.db").string();
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::string wrong_host = "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(run.port) +
                                   "\r\nCookie: " + run.cookie + "\r\nConnection: close\r\n\r\n";
    std::string forged = run.cookie;
    forged.back() = forged.back() == '0' ? '1' : '0';
    const std::string no_host = "GET / HTTP/1.1\r\nCookie: " + run.cookie + "\r\nConnection: close\r\n\r\n";
    auto plain = [&](const std::string& target, const std::string& cookie) {
        return "GET " + target + " HTTP/1.1\r\n" + run.host_header() +
               (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "Connection: close\r\n\r\n";
    };
    auto post_without_cookie = "POST /ipc HTTP/1.1\r\n" + run.host_header() + "Quillora-Invoke-Key: " + k +
                               "\r\nContent-Length: " + std::to_string(kGreet.size()) +
                               "\r\nConnection: close\r\n\r\n" + kGreet;
    for (const Case& c : {
             Case{"page with the cookie", plain("/", run.cookie), 200},
             Case{"page without the cookie", plain("/", ""), 403},
             Case{"page with a forged cookie", plain("/", forged), 403},
             Case{"asset file without the cookie", plain("/assets/x.js", ""), 403},
             Case{"another host name", wrong_host, 403},
             Case{"no host name", no_host, 403},
             Case{"events without the cookie", plain(events, ""), 403},
             Case{"events with a wrong key", plain("/events?key=x", run.cookie), 403},
             Case{"asset with cookie and key", plain(asset, run.cookie), 200},
             Case{"asset without the cookie", plain(asset, ""), 403},
             Case{"asset with a wrong key", plain("/asset?key=nope&path=/etc/hostname", run.cookie), 403},
             Case{"ipc with cookie and key", run.ipc_request(kGreet, k), 200},
             Case{"ipc from the own origin", run.ipc_request(kGreet, k, own_origin), 200},
             Case{"ipc from localhost",
                  run.ipc_request(kGreet, k, "Origin: http://localhost:" + std::to_string(run.port) + "\r\n"), 200},
             Case{"ipc without the cookie", post_without_cookie, 403},
             Case{"ipc with a wrong key", run.ipc_request(kGreet, "0123456789abcdefghiX"), 403},
             Case{"ipc without a key", run.ipc_request(kGreet, ""), 403},
             Case{"ipc from another origin", run.ipc_request(kGreet, k, "Origin: http://evil.example\r\n"), 403},
             Case{"ipc from another port", run.ipc_request(kGreet, k, "Origin: http://127.0.0.1:1\r\n"), 403},
         }) {
        const Answer a = run.raw(c.request);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    }
}

// Keys are Z85 text, which may hold "%", "+" and "#": the header is compared as sent, never decoded.
class KeyBytes : public testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(All, KeyBytes,
                         testing::Values("abc%41defghijklmnopq", "abc+defghijklmnopq%2", "abc#def%2Bghijklmnop"));

TEST_P(KeyBytes, HeaderComparedAsSent) {
    HostRun run(GetParam());
    const Answer ok = run.ipc(kGreet);
    EXPECT_EQ(ok.status, 200) << ok.body;
    EXPECT_NE(ok.body.find("Hello, Ada!"), std::string::npos);
    // The decoded form of the key is another key.
    std::string decoded = hosts::http::percent_decode(GetParam(), false);
    if (decoded != GetParam()) {
        EXPECT_EQ(run.raw(run.ipc_request(kGreet, decoded)).status, 403);
    }
    // The event stream and the asset route take the key percent-encoded in the query.
    std::string encoded;
    for (char ch : GetParam()) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(ch));
        encoded += buf;
    }
    const std::string file = (run.dir() / "app.db").string();
    EXPECT_EQ(run.get("/asset?key=" + encoded + "&path=" + file, run.cookie).status, 200);
}

TEST(BrowserHost, DeeplyNestedBodiesAreRefusedAndTheHostLives) {
    HostRun run;
    const std::string deep = std::string(500'000, '[') + std::string(500'000, ']');
    const std::string open_only(500'000, '[');
    // Without the key nothing of the body is read.
    const std::string keyless = "POST /ipc HTTP/1.1\r\n" + run.host_header() + "Content-Type: text/plain\r\n" +
                                "Content-Length: " + std::to_string(deep.size()) + "\r\nConnection: close\r\n\r\n" +
                                deep;
    EXPECT_EQ(run.raw(keyless).status, 403);
    for (const std::string* body : {&deep, &open_only}) {
        const Answer a = run.ipc(*body);
        EXPECT_EQ(a.status, 400);
        EXPECT_NE(a.body.find("recursion limit exceeded"), std::string::npos) << a.body.substr(0, 200);
    }
    // Deep arguments of a command are refused the same way.
    const Answer args = run.ipc(R"({"cmd":"greet","args":{"name":)" + deep + "}}");
    EXPECT_EQ(args.status, 400);
    EXPECT_EQ(run.ipc(kGreet).status, 200);
}

TEST(BrowserHost, ABodyKeyGivenTwiceIsRefused) {
    HostRun run;
    for (const char* body : {R"({"cmd":"greet","cmd":"get_system_info","args":{"name":"a"}})",
                             R"({"cmd":"greet","args":{"name":"a"},"args":{}})"}) {
        const Answer a = run.ipc(body);
        EXPECT_EQ(a.status, 400);
        EXPECT_NE(a.body.find("duplicate field"), std::string::npos) << a.body;
    }
}

TEST(BrowserHost, RefusalsAreValidUtf8) {
    HostRun run;
    for (const std::string body : {std::string("{\"cmd\":\"gr\xff") + "eet\"}", std::string("\xc3{"),
                                   std::string("{\"cmd\":\"greet\",\"args\":{\"name\":\"\xed\xa0\x80\"}}")}) {
        const Answer a = run.ipc(body);
        EXPECT_EQ(a.status, 400);
        EXPECT_TRUE(text::is_valid_utf8(a.body)) << a.body;
    }
}

TEST(BrowserHost, AssetRefusesPathsWithNul) {
    HostRun run;
    const std::filesystem::path file = run.dir() / "song.txt";
    std::ofstream(file) << "abcdef";
    const std::string base = "/asset?key=" + run.key() + "&path=";
    const Answer whole = run.get(base + file.string(), run.cookie);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "abcdef");
    const Answer range = run.get(base + file.string(), run.cookie, "Range: bytes=2-3\r\n");
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, "cd");
    EXPECT_EQ(run.get(base + file.string() + "%00.mp3", run.cookie).status, 400);
    EXPECT_EQ(run.get(base + file.string() + "%00", run.cookie).status, 400);
}

TEST(BrowserHost, StreamsSlowClientsAndSlowCommandsLeaveRoomForOthers) {
    SilentService service;
    hosts::http::ServerLimits limits;
    limits.head_timeout = std::chrono::milliseconds(500);
    limits.max_streams = 12;
    HostRun run("0123456789abcdefghij", limits, "http://127.0.0.1:" + std::to_string(service.port()));

    std::vector<int> held;
    // Ten open event streams.
    for (int i = 0; i < 10; ++i) {
        const int fd = run.open_stream();
        ASSERT_GE(fd, 0) << "stream " << i;
        held.push_back(fd);
    }
    // Ten calls that wait on the service.
    const std::string slow = R"({"cmd":"list_ranks","args":{}})";
    for (int i = 0; i < 10; ++i) {
        const int fd = connect_to(run.port);
        send_all(fd, run.ipc_request(slow, run.key()));
        held.push_back(fd);
    }
    // Ten connections that never finish their head.
    std::vector<int> slow_heads;
    for (int i = 0; i < 10; ++i) {
        const int fd = connect_to(run.port);
        send_all(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1:");
        slow_heads.push_back(fd);
    }
    // The host takes them in at its own pace: poll, with room for a slow machine.
    for (int i = 0; i < 1500 && service.accepted() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(service.accepted(), 8u);

    // Everyone else is still answered: a command, an asynchronous one, a page and more streams.
    const Answer greet = run.ipc(kGreet);
    EXPECT_EQ(greet.status, 200) << greet.body;
    const Answer not_logged_in = run.ipc(R"({"cmd":"get_music_user_info","args":{}})");
    EXPECT_EQ(not_logged_in.status, 400);
    EXPECT_NE(not_logged_in.body.find("请先登录音乐账号"), std::string::npos) << not_logged_in.body;
    EXPECT_EQ(run.get("/", run.cookie).status, 200);
    // Past the stream budget a stream is refused rather than queued.
    std::vector<int> more;
    for (int i = 0; i < 2; ++i) {
        const int fd = run.open_stream();
        ASSERT_GE(fd, 0);
        more.push_back(fd);
    }
    EXPECT_EQ(run.get("/events?key=" + run.key(), run.cookie).status, 503);

    // The slow heads are cut off by the server.
    for (int fd : slow_heads) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10'000), 1);
        char c;
        EXPECT_LE(::recv(fd, &c, 1, 0), 0);
        ::close(fd);
    }
    service.close();
    for (int fd : held) ::close(fd);
    for (int fd : more) ::close(fd);
}

TEST(BrowserHost, EventsReachEveryOpenStream) {
    HostRun run;
    std::vector<int> streams;
    for (int i = 0; i < 2; ++i) {
        const int fd = connect_to(run.port);
        send_all(fd, "GET /events?key=" + run.key() + " HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                         "\r\n\r\n");
        std::string got;
        char buffer[4096];
        while (got.find(": open\n\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            got.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(parse_answer(got).status, 200);
        EXPECT_NE(got.find("Content-Type: text/event-stream"), std::string::npos);
        streams.push_back(fd);
    }
    // A scan of an empty folder sends its progress events.
    const std::filesystem::path folder = run.dir() / "music";
    std::filesystem::create_directories(folder);
    const Answer added = run.ipc(R"({"cmd":"add_music_library","args":{"path":")" + folder.string() + "\"}}");
    ASSERT_EQ(added.status, 200) << added.body;
    const std::string id = json::Ordered::parse(added.body)["id"];
    ASSERT_EQ(run.ipc(R"({"cmd":"scan_music_library","args":{"libraryId":)" + json::Ordered(id).dump() + "}}").status,
              200);
    for (int fd : streams) {
        std::string got;
        char buffer[4096];
        while (got.find("\"phase\":\"done\"") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0) << got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_NE(got.find("data: {\"event\":\"music-scan-progress\""), std::string::npos);
        ::close(fd);
    }
}

namespace {

// The process's peak resident memory, in KiB, since the last reset_peak_memory().
long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
bool reset_peak_memory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// The process's resident memory now, in KiB.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Waits until the server ends the connection; true when it did within the generous limit.
bool closed_by_server(int fd) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20'000) != 1) return false;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    }
}

}  // namespace

// A request that may carry no body is refused on its head when it announces one, before the
// cookie is even looked at, so nothing of the body is waited for, read or held.
TEST(BrowserHost, ABodyWhereNoneBelongsIsRefusedOnItsHead) {
    hosts::http::ServerLimits limits;
    limits.body_timeout = std::chrono::milliseconds(60'000);  // a server that waited would not answer
    HostRun run("0123456789abcdefghij", limits);
    struct Case {
        const char* what;
        std::string head;
        int status;
    };
    const std::string big = "Content-Length: 67108864\r\n";
    for (const Case& c : {
             Case{"the printed address", "GET /?secret=x HTTP/1.1\r\n" + run.host_header() + big, 400},
             Case{"a page", "GET / HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie + "\r\n" + big, 400},
             Case{"events, chunked",
                  "GET /events?key=" + run.key() + " HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                      "\r\nTransfer-Encoding: chunked\r\n",
                  400},
             Case{"a page without the cookie", "GET / HTTP/1.1\r\n" + run.host_header() + big, 403},
             Case{"ipc over the limit",
                  "POST /ipc HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                      "\r\nQuillora-Invoke-Key: " + run.key() + "\r\nContent-Length: 67108865\r\n",
                  413},
         }) {
        const Answer a = run.raw(c.head + "Connection: close\r\n\r\n");
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    }
}

// A body is read in pieces as it arrives: a request that announces a large body and sends
// little holds little, however many there are.
TEST(BrowserHost, ABodyHoldsOnlyTheBytesThatArrived) {
    hosts::http::ServerLimits limits;
    limits.body_timeout = std::chrono::milliseconds(500);
    HostRun run("0123456789abcdefghij", limits);
    if (!reset_peak_memory() || peak_memory_kib() < 0) GTEST_SKIP() << "no peak memory figures here";
    const long before = peak_memory_kib();
    std::vector<int> partial;
    const std::string announced = "POST /ipc HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                                  "\r\nQuillora-Invoke-Key: " + run.key() + "\r\nContent-Length: 60000000\r\n\r\n" +
                                  std::string(1024, '[');
    for (int i = 0; i < 8; ++i) {
        const int fd = connect_to(run.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, announced));
        partial.push_back(fd);
    }
    // Each is cut off once its body is late, so by then its head has been read and answered.
    for (int fd : partial) {
        EXPECT_TRUE(closed_by_server(fd));
        ::close(fd);
    }
    const long grown_mib = (peak_memory_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 64) << "8 announced bodies of 57 MiB took " << grown_mib << " MiB";
    EXPECT_EQ(run.ipc(kGreet).status, 200);
}

// The memory of large requests and answers goes back to the system once they are written, in the
// first round and in every later one: after rounds of parallel 4 MiB answers the process is
// within a few MiB of where it was before them.
TEST(BrowserHost, LargeAnswersGiveTheirMemoryBackOnceWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in quarantine";
#endif
#endif
    HostRun run;
    if (resident_kib() < 0) GTEST_SKIP() << "no resident memory figures here";
    const std::string request =
        R"({"cmd":"greet","args":{"name":")" + std::string(std::size_t{4} << 20, 'a') + R"("}})";
    const long before = resident_kib();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> clients;
        clients.reserve(4);
        std::vector<Answer> answers(4);
        // Four 4 MiB requests read, parsed and answered at once take well over the 10 s of
        // silence the other tests allow on a loaded machine: each is waited for to its end.
        for (int i = 0; i < 4; ++i)
            clients.emplace_back([&, i] { answers[i] = run.raw(run.ipc_request(request, run.key()), true); });
        for (auto& c : clients) c.join();
        for (const Answer& a : answers)
            ASSERT_TRUE(a.status == 200 && a.body.size() > (std::size_t{4} << 20))
                << "round " << round << ": status " << a.status << ", " << a.body.size()
                << " bytes: " << a.head.substr(0, 200);
    }
    const long grown_mib = (resident_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 10) << "3 rounds of 4 answers of 4 MiB left " << grown_mib << " MiB behind";
}

// Connections that never finish their heads (without the cookie, so from anyone on the
// machine) take the place only of each other: past their small budget a new connection takes
// the place of the one that has waited longest, and the page's requests are all answered.
TEST(BrowserHost, StrangersCannotTakeThePagesConnections) {
    hosts::http::ServerLimits limits;
    limits.max_connections = 40;
    limits.max_unauthenticated_connections = 8;
    limits.head_timeout = std::chrono::milliseconds(60'000);  // only the budget makes room here
    HostRun run("0123456789abcdefghij", limits);
    std::vector<int> strangers;
    for (int i = 0; i < 60; ++i) {
        const int fd = connect_to(run.port);
        ASSERT_GE(fd, 0);
        send_all(fd, "GET / HTTP/1.1\r\n" + run.host_header());
        strangers.push_back(fd);
    }
    for (int i = 0; i < 20; ++i) {
        const Answer a = run.ipc(kGreet);
        EXPECT_EQ(a.status, 200) << "call " << i << ": " << a.body;
        EXPECT_EQ(run.get("/", run.cookie).status, 200) << "page " << i;
    }
    // The oldest strangers were closed to make the room.
    EXPECT_TRUE(closed_by_server(strangers.front()));
    for (int fd : strangers) ::close(fd);
}

// A connection that has not yet shown the key gets a short time for each head; one whose
// request carried the key may wait for its next request as long as the page needs.
TEST(BrowserHost, OnlyAuthenticatedConnectionsMayStayIdle) {
    hosts::http::ServerLimits limits;
    limits.head_timeout = std::chrono::milliseconds(300);
    limits.idle_timeout = std::chrono::milliseconds(60'000);
    HostRun run("0123456789abcdefghij", limits);
    auto kept_alive = [&](const std::string& request) {
        const int fd = connect_to(run.port);
        send_all(fd, request);
        char buffer[65536];
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos || parse_answer(got).body.size() < 2) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(parse_answer(got).status, 200) << got.substr(0, 200);
        return fd;
    };
    const int page =
        kept_alive("GET /no/such/route HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie + "\r\n\r\n");
    const std::string greet = kGreet;
    const int ipc = kept_alive("POST /ipc HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                               "\r\nQuillora-Invoke-Key: " + run.key() +
                               "\r\nContent-Length: " + std::to_string(greet.size()) + "\r\n\r\n" + greet);
    EXPECT_TRUE(closed_by_server(page)) << "an idle connection that only fetched the page stayed open";
    // The other is still open and answers its next request.
    pollfd p{ipc, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    send_all(ipc, "POST /ipc HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie +
                      "\r\nQuillora-Invoke-Key: " + run.key() + "\r\nContent-Length: " + std::to_string(greet.size()) +
                      "\r\nConnection: close\r\n\r\n" + greet);
    EXPECT_EQ(parse_answer(read_all(ipc)).status, 200);
    ::close(page);
    ::close(ipc);
}

namespace {

// Another user's server on another port of 127.0.0.1 receives the session cookie (browsers keep
// cookies per host, not per port), and with it may ask for the page's files without the key.
// Each holder here asks 20 times in a row for the page's script on one connection with a 1 KiB
// receive buffer, never reads, and connects again as soon as the host drops it.
class CookieHolder {
public:
    CookieHolder(int port, std::string requests, const std::atomic<bool>& stop)
        : m_stop(stop), m_thread([this, port, requests = std::move(requests)] {
              // Bounded, as every loop against a server here: it ends with the test, or after this many.
              for (int round = 0; round < 100'000 && !m_stop; ++round) {
                  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                  const int small = 1024;
                  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                  sockaddr_in addr{};
                  addr.sin_family = AF_INET;
                  addr.sin_port = htons(static_cast<std::uint16_t>(port));
                  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && send_all(fd, requests)) {
                      ++m_connections;
                      // Reads nothing: notes that an answer has begun to arrive, then waits for the host
                      // to drop the connection.
                      bool holding = false;
                      for (;;) {
                          pollfd p{fd, static_cast<short>(holding ? POLLRDHUP : POLLIN | POLLRDHUP), 0};
                          if (m_stop || ::poll(&p, 1, 100) < 0) break;
                          if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
                          if ((p.revents & POLLIN) != 0 && !holding) {
                              holding = true;
                              ++m_holding;
                          }
                      }
                      if (holding) --m_holding;
                  }
                  ::close(fd);
              }
          }) {}
    ~CookieHolder() { m_thread.join(); }
    CookieHolder(const CookieHolder&) = delete;
    CookieHolder& operator=(const CookieHolder&) = delete;

    [[nodiscard]] int connections() const { return m_connections; }
    /// 1 while an answer waits unread on its connection.
    [[nodiscard]] int holding() const { return m_holding; }

private:
    const std::atomic<bool>& m_stop;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_holding{0};
    std::thread m_thread;
};

// The files of the page that its markup names: scripts and styles, and the modules that the page
// loads once its first screen is drawn (named in meta elements).
std::vector<std::string> files_named_by(const std::string& page) {
    std::vector<std::string> out;
    for (const char* attribute : {"src=\"", "href=\"", "content=\""}) {
        for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
            const std::size_t begin = at + std::strlen(attribute);
            const std::string target = page.substr(begin, page.find('"', begin) - begin);
            if (target.rfind("/assets/", 0) == 0) out.push_back(target);
        }
    }
    return out;
}

}  // namespace

class CookieHolders : public testing::TestWithParam<int> {};

// However many holders of the cookie ask for answers they never read, and however quickly they
// come back, the page's own calls and a reload of the page are answered.
TEST_P(CookieHolders, CannotShutThePageOut) {
    HostRun run;
    const Answer page = run.get("/", run.cookie);
    ASSERT_EQ(page.status, 200);
    const std::vector<std::string> files = files_named_by(page.body);
    std::string script;
    for (const std::string& f : files)
        if (f.find("/main-") != std::string::npos) script = f;
    // A build that embeds no page (the sanitizers' embeds a placeholder naming no files) has no
    // file large enough to stall a writer with.
    if (files.empty()) GTEST_SKIP() << "this build embeds no page";
    ASSERT_FALSE(script.empty()) << page.body;
    std::string requests;
    for (int i = 0; i < 20; ++i)
        requests += "GET " + script + " HTTP/1.1\r\n" + run.host_header() + "Cookie: " + run.cookie + "\r\n\r\n";

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<CookieHolder>> holders;
    holders.reserve(static_cast<std::size_t>(GetParam()));
    for (int i = 0; i < GetParam(); ++i) holders.push_back(std::make_unique<CookieHolder>(run.port, requests, stop));
    auto sum = [&](int (CookieHolder::*what)() const) {
        int total = 0;
        for (const auto& holder : holders) total += ((*holder).*what)();
        return total;
    };
    // The host's 64 connections for those without the key all hold answers that are never read,
    // and the holders it drops come back.
    while (sum(&CookieHolder::holding) < 64) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (sum(&CookieHolder::connections) < 2 * GetParam()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    for (int i = 0; i < 6; ++i) {
        const Answer a = run.ipc(kGreet);
        EXPECT_EQ(a.status, 200) << "call " << i << ": " << a.body;
    }
    // A reload: the page, then every file it names, each whole.
    const Answer again = run.get("/", run.cookie);
    EXPECT_EQ(again.status, 200);
    for (const std::string& file : files_named_by(again.body)) {
        const Answer a = run.get(file, run.cookie);
        EXPECT_EQ(a.status, 200) << file;
        const auto at = a.head.find("Content-Length: ");
        ASSERT_NE(at, std::string::npos) << file << ": " << a.head;
        EXPECT_EQ(std::to_string(a.body.size()), a.head.substr(at + 16, a.head.find("\r\n", at) - at - 16)) << file;
    }
    EXPECT_EQ(run.ipc(kGreet).status, 200);
    stop = true;
    holders.clear();
}

INSTANTIATE_TEST_SUITE_P(Many, CookieHolders, testing::Values(70, 200));
