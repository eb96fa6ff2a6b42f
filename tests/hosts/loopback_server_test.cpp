// The desktop's loopback server over real sockets: its routes and gates, and that connections
// which never finish their heads leave it answering the page.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "hosts/desktop/loopback_server.hpp"
#include "services/service_url.hpp"
#include "support/loopback_socket.hpp"

namespace {

using quillora::hosts::LoopbackServer;

// A key with the characters that percent-decoding and query parsing get wrong.
const quillora::os::InvokeKey kKey("k%41+#&?/=abcdefghi<");

// As the page's encodeURIComponent: every byte but the unreserved ones percent-encoded.
std::string enc(const std::string& s) { return quillora::services::encode_path_segment(s); }

class LoopbackServerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        dir = std::filesystem::temp_directory_path() / ("quillora-loopback-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "新歌 #1&2.txt").string();
        std::ofstream(file) << "abcdefghij";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Each call uses a fresh client, so the headers given for one case never carry over into the
    // next.
    httplib::Result get(const std::string& target, httplib::Headers headers = {}) {
        httplib::Client client(server.address());
        return client.Get(target, headers);
    }

    LoopbackServer server{kKey, "quillora://localhost"};
    std::filesystem::path dir;
    std::string file;
};

// One /asset request: whether the right key is sent, which path, any extra headers, and the status
// and body that are expected back.
struct AssetCase {
    const char* name;
    bool right_key;
    const char* path;  ///< nullptr: the test's file
    httplib::Headers headers;
    int status;
    const char* body;
};

TEST_F(LoopbackServerTest, ServesLocalFilesOnlyWithTheKeyToThePage) {
    // The port is the text after the last ':' of the server's address.
    const std::string port = server.address().substr(server.address().rfind(':') + 1);
    // The range bytes=2-5 covers inclusive offsets 2 to 5 of "abcdefghij", giving "cdef" with 206.
    // A start of 100 is past the ten bytes, giving 416 and an empty body. A Host header of
    // localhost:port rather than the server's own address is refused like a wrong key.
    const AssetCase cases[] = {
        {"whole file", true, nullptr, {}, 200, "abcdefghij"},
        {"a range", true, nullptr, {{"Range", "bytes=2-5"}}, 206, "cdef"},
        {"past the end", true, nullptr, {{"Range", "bytes=100-"}}, 416, ""},
        {"the page's origin", true, nullptr, {{"Origin", "quillora://localhost"}}, 200, "abcdefghij"},
        {"wrong key", false, nullptr, {}, 403, "invalid invoke key or origin"},
        {"another origin", true, nullptr, {{"Origin", "http://evil.example"}}, 403, "invalid invoke key or origin"},
        {"another host name", true, nullptr, {{"Host", "localhost:" + port}}, 403, "invalid invoke key or origin"},
        {"a NUL in the path", true, "", {}, 400, "invalid path"},
        {"a folder", true, "/tmp", {}, 404, "file not found"},
        {"a relative path", true, "etc/hostname", {}, 404, "file not found"},
        {"a missing file", true, "/nowhere/at/all.mp3", {}, 404, "file not found"},
    };
    for (const AssetCase& c : cases) {
        // "" stands for the test's file with a NUL and more after it.
        const std::string path = !c.path ? file : *c.path ? std::string(c.path) : file + std::string(1, '\0') + ".txt";
        auto res = get("/asset?key=" + enc(c.right_key ? kKey.text() : "wrong") + "&path=" + enc(path), c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        EXPECT_EQ(res->body, c.body) << c.name;
        // Access-Control-Allow-Origin must echo the origin only when the request came from the
        // page's own origin. Every other case expects the header to be empty, whether it succeeded
        // or failed.
        const bool own_origin = c.headers.count("Origin") && c.headers.find("Origin")->second == "quillora://localhost";
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), own_origin ? "quillora://localhost" : "")
            << c.name;
    }
}

TEST_F(LoopbackServerTest, AKeptAnswerIsFetchedWholeOnceAndRefusalsDoNotUseItUp) {
    // The 3 MiB body repeats the alphabet, so any truncation, reordering or duplication shows up
    // as a mismatch.
    std::string body(3 * 1024 * 1024, ' ');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    const std::string path = server.keep_reply(body);
    ASSERT_EQ(path.rfind("/reply/", 0), 0u);
    // These refusals must not use up the kept reply. Only the successful fetch below consumes it,
    // after which a second fetch gets 404 and nothing remains kept.
    EXPECT_EQ(get(path + "?key=wrong")->status, 403);
    EXPECT_EQ(get(path + "?key=" + enc(kKey.text()), {{"Origin", "http://evil.example"}})->status, 403);
    auto res = get(path + "?key=" + enc(kKey.text()), {{"Origin", "quillora://localhost"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(res->body == body) << "the answer arrived changed, " << res->body.size() << " bytes";
    EXPECT_EQ(get(path + "?key=" + enc(kKey.text()))->status, 404);
    EXPECT_EQ(server.kept_replies(), 0u);
    // A name that was never handed out.
    EXPECT_EQ(get("/reply/0123456789abcdef0123456789abcdef?key=" + enc(kKey.text()))->status, 404);
}

// Reads the port after the last ':' and opens a raw socket to it on loopback.
int connect_to(const std::string& address) {
    return quillora::testing_support::connect_to_loopback(std::stoi(address.substr(address.rfind(':') + 1)));
}

// Anyone on the machine may open connections that send their heads a byte at a time and never
// finish them. They hold no thread, and past their small budget they make room for the page.
TEST_F(LoopbackServerTest, HeadsThatNeverEndLeaveThePageAnswered) {
    const std::string host = "Host: " + server.address().substr(7) + "\r\n";
    std::vector<int> slow;
    // 80 connections each send a request line and a Host header but never the blank line that
    // would end the head.
    for (int i = 0; i < 80; ++i) {
        const int fd = connect_to(server.address());
        ASSERT_GE(fd, 0);
        const std::string head = "GET /asset?key=x HTTP/1.1\r\n" + host;
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    // Every 100 ms one more byte goes to each slow connection so it keeps looking active.
    // MSG_DONTWAIT stops a full send buffer from blocking this thread.
    std::thread trickle([&] {
        while (!done) {
            for (int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    httplib::Client client(server.address());
    // The 20-second read timeout gives the server time to make room for the page's requests among
    // the slow connections.
    client.set_read_timeout(std::chrono::seconds(20));
    for (int i = 0; i < 5; ++i) {
        auto res = client.Get("/asset?key=" + enc(kKey.text()) + "&path=" + enc(file));
        // Stops after the first failed request, so one fault does not cost five more timeouts.
        if (!res) {
            ADD_FAILURE() << "request " << i << ": " << httplib::to_string(res.error());
            break;
        }
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, "abcdefghij");
    }
    done = true;
    trickle.join();
    // The descriptors are closed only after the join, because the trickle thread uses them until
    // then.
    for (int fd : slow) ::close(fd);
}

TEST_F(LoopbackServerTest, ARequestWithABodyIsRefusedOnItsHead) {
    httplib::Client client(server.address());
    // The body is refused with 400 once the head is read.
    auto res =
        client.Post("/asset?key=" + enc(kKey.text()) + "&path=" + enc(file), std::string(1000, 'x'), "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, "this request takes no body");
    // Without the key it is refused as any other request without it.
    EXPECT_EQ(client.Post("/asset?key=wrong", std::string(10, 'x'), "text/plain")->status, 403);
}

}  // namespace
