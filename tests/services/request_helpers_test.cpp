// The three request helpers against the development service: tokens, headers, traces, retries
// with their waits (the sleeper is injected, nothing sleeps), cuts, and refused header values.

#include <gtest/gtest.h>

#include "database/config_table.hpp"
#include "services/service_request.hpp"
#include "support/dev_service.hpp"

using namespace quillora;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;

namespace {

// Fixture that gives each test a TestApp wired to the development service's endpoint and a
// CommandContext over that app. The trace and sleep helpers copy the app's recorded vectors while
// holding its mutex, so a test reads a consistent snapshot.
class RequestHelpers : public quillora::testing_support::DevServiceTest {
protected:
    // Declared before ctx on purpose: members are built in declaration order, and ctx takes
    // references to this app's context and state.
    TestApp t{nullptr, endpoint()};
    commands::CommandContext ctx{t.context, "test", t.state};

    // Writes the access token under the config key the helpers look up. Tests that never call this
    // run with no token row at all, which is a different case from an empty token.
    void store_token(const std::string& token) {
        db::upsert_config_value(*t.state, "music_account_access_token", token);
    }
    std::vector<std::string> traces() {
        std::lock_guard guard(t.mutex);
        return t.traces;
    }
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard guard(t.mutex);
        return t.sleeps;
    }
    // Full URL as it appears in trace lines: the dev service's base URL followed by the path.
    std::string url(const std::string& path) const { return dev().url() + path; }
};

// Runs f and returns the AppError it throws. If f returns normally, it records a non-fatal failure
// and returns a placeholder custom error, so the caller's own expectations still run and fail
// visibly. Exceptions of any other type pass straight through.
template <class F>
AppError error_of(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return AppError::custom("<none>");
}

// With no token row stored, send_authorized_json and get_with_retry both throw InvalidInput
// carrying the login message, but get_authorized_query still sends its request, only without an
// Authorization header. The unary plus turns each capture-less lambda into a plain function
// pointer, so the braced list has a single element type for the loop.
TEST_F(RequestHelpers, NoTokenRefusesBeforeSendingExceptForTheQuery) {
    for (auto call : {+[](commands::CommandContext& c) { (void)services::send_authorized_json(c, "POST", "/p", "{}"); },
                      +[](commands::CommandContext& c) { (void)services::get_with_retry(c, "/p"); }}) {
        AppError e = error_of([&] { call(ctx); });
        EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(e.message(), "参数无效: 请先登录音乐账号");
    }
    // Checked before any reply is scripted, which shows both refusals happened before a connection
    // was made.
    EXPECT_TRUE(dev().requests().empty());
    dev().script({{"path", "/list"}, {"body", "ok"}});
    EXPECT_EQ(services::get_authorized_query(ctx, "/list", {}), "ok");
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/list");
    EXPECT_FALSE(DevService::header(requests[0], "Authorization"));
    // A query call traces two lines: the request with its query list, shown as [] when empty, and
    // the response with its status, byte count and body preview.
    EXPECT_EQ(traces(), (std::vector<std::string>{"[http] GET " + url("/list") + " query=[]",
                                                  "[http] RESP 200 OK (2 bytes): ok"}));
}

// An empty stored token is handled three ways: send_authorized_json refuses it,
// get_authorized_query leaves the header out, and get_with_retry sends "Bearer " with nothing
// after it.
TEST_F(RequestHelpers, EmptyTokenIsRefusedOmittedOrSentByReader) {
    store_token("");
    EXPECT_EQ(error_of([&] { (void)services::send_authorized_json(ctx, "DELETE", "/p", std::nullopt); }).detail(),
              "请先登录音乐账号");
    // An array script queues one reply per request, matched in order.
    dev().script(json::Ordered::array({{{"path", "/q"}, {"body", "q"}}, {{"path", "/r"}, {"body", "r"}}}));
    EXPECT_EQ(services::get_authorized_query(ctx, "/q", {}), "q");
    EXPECT_EQ(services::get_with_retry(ctx, "/r"), "r");
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(DevService::header(requests[0], "Authorization"));
    // "Bearer " goes out; the server drops the trailing blank as every HTTP parser does.
    EXPECT_EQ(DevService::header(requests[1], "Authorization"), "Bearer");
}

// Content-Type is set only when a body is given, so the POST with std::nullopt carries none. JSON
// sends trace a single line that joins request and response, and an empty body leaves a trailing
// space after the status text.
TEST_F(RequestHelpers, SendAuthorizedJsonCarriesMethodTokenAndBody) {
    store_token("tok-1");
    dev().script(json::Ordered::array({{{"path", "/playlist"}, {"method", "PUT"}, {"body", "{\"code\":200}"}},
                                       {{"path", "/playlist/7"}, {"method", "POST"}, {"status", 201}, {"body", ""}}}));
    EXPECT_EQ(services::send_authorized_json(ctx, "PUT", "/playlist", R"({"name":"歌单"})"), R"({"code":200})");
    EXPECT_EQ(services::send_authorized_json(ctx, "POST", "/playlist/7", std::nullopt), "");
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "PUT");
    EXPECT_EQ(requests[0]["body"], R"({"name":"歌单"})");
    EXPECT_EQ(DevService::header(requests[0], "Content-Type"), "application/json;charset=utf-8");
    EXPECT_EQ(DevService::header(requests[0], "Authorization"), "Bearer tok-1");
    EXPECT_EQ(DevService::header(requests[0], "User-Agent"), std::string(services::kUserAgent));
    EXPECT_EQ(DevService::header(requests[0], "Accept"), "*/*");
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["body"], "");
    EXPECT_FALSE(DevService::header(requests[1], "Content-Type"));
    EXPECT_EQ(traces(), (std::vector<std::string>{"[http] PUT " + url("/playlist") + R"( RESP 200 OK {"code":200})",
                                                  "[http] POST " + url("/playlist/7") + " RESP 201 Created "}));
}

// The body is 199 'x' bytes followed by two CJK characters of 3 UTF-8 bytes each. The first of
// them occupies bytes 200 to 202, so it crosses byte 200 and the cut keeps only the 199 x's. The
// error detail and the trace line both use that cut text.
TEST_F(RequestHelpers, ErrorBodiesAreCutBeforeACharacterCrossingByte200) {
    store_token("t");
    const std::string body = std::string(199, 'x') + "音乐";
    dev().script({{"path", "/bad"}, {"status", 409}, {"body", body}});
    AppError e = error_of([&] { (void)services::send_authorized_json(ctx, "POST", "/bad", "{}"); });
    EXPECT_EQ(e.kind(), ErrorKind::Custom);
    EXPECT_EQ(e.detail(), "HTTP 409 Conflict: " + std::string(199, 'x'));
    EXPECT_EQ(traces().back(), "[http] POST " + url("/bad") + " RESP 409 Conflict " + std::string(199, 'x'));
    // get_authorized_query applies the same 200-byte cut to its error detail.
    dev().script({{"path", "/bad"}, {"status", 500}, {"body", body}});
    EXPECT_EQ(error_of([&] { (void)services::get_authorized_query(ctx, "/bad", {}); }).detail(),
              "HTTP 500 Internal Server Error: " + std::string(199, 'x'));
}

// Pairs are joined with & in the order given. A space becomes +, the quote becomes %22, and CJK
// characters are percent-encoded as UTF-8. The trace instead shows the raw pairs as a list of
// tuples, with the inner quote escaped.
TEST_F(RequestHelpers, QueryPairsAreFormEncodedInOrderAndTracedInListForm) {
    store_token("abc");
    dev().script({{"path", "/search"}, {"body", "[]"}});
    (void)services::get_authorized_query(ctx, "/search", {{"keyword", "周 杰\"伦"}, {"pageNum", "1"}});
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/search?keyword=%E5%91%A8+%E6%9D%B0%22%E4%BC%A6&pageNum=1");
    EXPECT_EQ(DevService::header(requests[0], "Authorization"), "Bearer abc");
    EXPECT_EQ(traces().front(),
              "[http] GET " + url("/search") + R"( query=[("keyword", "周 杰\"伦"), ("pageNum", "1")])");
}

// No token is stored, so these query calls go out without a header. Body /a is exactly 500 bytes
// and is shown whole. Body /b is 498 bytes plus a 3-byte character, 501 bytes in total. That
// character spans bytes 499 to 501 and would be split at 500, so the preview stops at 498 and
// appends the truncation marker, while the byte count still reports 501.
TEST_F(RequestHelpers, PreviewShowsFiveHundredBytesWhole) {
    dev().script(json::Ordered::array(
        {{{"path", "/a"}, {"body", std::string(500, 'a')}}, {{"path", "/b"}, {"body", std::string(498, 'b') + "音"}}}));
    (void)services::get_authorized_query(ctx, "/a", {});
    (void)services::get_authorized_query(ctx, "/b", {});
    auto lines = traces();
    // Each query call adds two trace lines, so indexes 1 and 3 hold the two response lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "[http] RESP 200 OK (500 bytes): " + std::string(500, 'a'));
    EXPECT_EQ(lines[3], "[http] RESP 200 OK (501 bytes): " + std::string(498, 'b') + "... (truncated)");
}

// get_with_retry makes at most three attempts on server errors. It waits 1 s after the first
// failure and 2 s after the second; the waits are recorded by the injected sleeper, not slept.
// Each attempt traces a GET line with its attempt number and a RESP line, and each retry adds a
// retry note. After the third failure the error detail holds the whole 300-byte body, unlike the
// 200-byte cut the other helpers apply.
TEST_F(RequestHelpers, RetryThreeServerErrorsWithWaitsOfOneAndTwoSeconds) {
    store_token("t");
    const std::string last = std::string(300, 'z');
    dev().script(json::Ordered::array({{{"path", "/r"}, {"status", 500}, {"body", "one"}},
                                       {{"path", "/r"}, {"status", 503}, {"body", "two"}},
                                       {{"path", "/r"}, {"status", 500}, {"body", last}}}));
    AppError e = error_of([&] { (void)services::get_with_retry(ctx, "/r"); });
    EXPECT_EQ(e.kind(), ErrorKind::Custom);
    EXPECT_EQ(e.detail(), "HTTP 500 Internal Server Error: " + last);  // the whole body, uncut
    EXPECT_EQ(dev().requests().size(), 3u);
    EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));
    const std::string u = url("/r");
    EXPECT_EQ(traces(),
              (std::vector<std::string>{
                  "[http] GET " + u + " (attempt 1)", "[http] RESP 500 Internal Server Error (3 bytes): one",
                  "[retry] HTTP 500 Internal Server Error 服务器错误, 1s 后重试", "[http] GET " + u + " (attempt 2)",
                  "[http] RESP 503 Service Unavailable (3 bytes): two",
                  "[retry] HTTP 503 Service Unavailable 服务器错误, 2s 后重试", "[http] GET " + u + " (attempt 3)",
                  "[http] RESP 500 Internal Server Error (300 bytes): " + last}));
}

// A 502 counts as a server error too: one wait, then the second reply's body is returned.
TEST_F(RequestHelpers, RetrySucceedsAfterAServerError) {
    store_token("t");
    dev().script(
        json::Ordered::array({{{"path", "/r"}, {"status", 502}, {"body", ""}}, {{"path", "/r"}, {"body", "fine"}}}));
    EXPECT_EQ(services::get_with_retry(ctx, "/r"), "fine");
    EXPECT_EQ(sleeps().size(), 1u);
}

// A 4xx reply ends the call on the first attempt: no wait, and only the request and response trace
// lines.
TEST_F(RequestHelpers, NotFoundIsNeverRetried) {
    store_token("t");
    dev().script({{"path", "/missing"}, {"status", 404}, {"body", "nothing here"}});
    AppError e = error_of([&] { (void)services::get_with_retry(ctx, "/missing"); });
    EXPECT_EQ(e.detail(), "HTTP 404 Not Found: nothing here");
    EXPECT_EQ(dev().requests().size(), 1u);
    EXPECT_TRUE(sleeps().empty());
    EXPECT_EQ(traces().size(), 2u);
}

TEST_F(RequestHelpers, BodyCutShortIsEmptyForTheRetryAndAnErrorForTheQuery) {
    store_token("t");
    // The service sends only the first 4 of the 10 bytes and then closes, and it does this for two
    // requests. get_with_retry returns an empty body traced as 0 bytes, while get_authorized_query
    // turns the same cut into an Http error.
    dev().script({{"path", "/cut"}, {"body", "0123456789"}, {"cutAt", 4}, {"times", 2}});
    EXPECT_EQ(services::get_with_retry(ctx, "/cut"), "");
    EXPECT_EQ(traces().back(), "[http] RESP 200 OK (0 bytes): ");
    EXPECT_EQ(error_of([&] { (void)services::get_authorized_query(ctx, "/cut", {}); }).kind(), ErrorKind::Http);
}

// Adds a second app pointed at an unreachable address, so every connection attempt it makes fails.
class RefusedConnection : public RequestHelpers {
protected:
    TestApp offline{nullptr, unreachable()};
    commands::CommandContext offline_ctx{offline.context, "test", offline.state};
};

// On a network failure get_with_retry still waits 1 s and then 2 s. The third failure is thrown
// with kind Http, and no RESP line is traced. get_authorized_query does not retry but fails with
// the same kind.
TEST_F(RefusedConnection, RetriedTwiceThenTheNetworkErrorIsTheCallsError) {
    db::upsert_config_value(*offline.state, "music_account_access_token", "t");
    AppError e = error_of([&] { (void)services::get_with_retry(offline_ctx, "/r"); });
    EXPECT_EQ(e.kind(), ErrorKind::Http);
    EXPECT_EQ(offline.sleeps,
              (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));
    // The five lines are: attempt 1, retry note, attempt 2, retry note, attempt 3.
    ASSERT_EQ(offline.traces.size(), 5u);
    EXPECT_TRUE(offline.traces[1].starts_with("[retry] 网络错误 (第1次), 1s 后重试: HTTP 错误: ")) << offline.traces[1];
    EXPECT_TRUE(offline.traces[3].starts_with("[retry] 网络错误 (第2次), 2s 后重试: HTTP 错误: ")) << offline.traces[3];
    EXPECT_EQ(offline.traces[4], "[http] GET " + offline.context.env().service.base_url + "/r (attempt 3)");
    EXPECT_EQ(error_of([&] { (void)services::get_authorized_query(offline_ctx, "/r", {}); }).kind(), ErrorKind::Http);
}

// A token containing CR LF is refused by all three helpers with an Http error, not the
// InvalidInput used for a missing token, and no request reaches the service.
TEST_F(RequestHelpers, TokenWithLineBreaksIsRefusedBeforeAnythingIsSent) {
    store_token("abc\r\nX-Injected: 1");
    AppError e = error_of([&] { (void)services::get_with_retry(ctx, "/r"); });
    EXPECT_EQ(e.kind(), ErrorKind::Http);
    EXPECT_EQ(error_of([&] { (void)services::send_authorized_json(ctx, "POST", "/r", "{}"); }).kind(), ErrorKind::Http);
    EXPECT_EQ(error_of([&] { (void)services::get_authorized_query(ctx, "/r", {}); }).kind(), ErrorKind::Http);
    EXPECT_TRUE(dev().requests().empty());
}

// The stored expiry value is not consulted by get_with_retry; the old token is sent as is.
TEST_F(RequestHelpers, ExpiredTokenIsStillSent) {
    store_token("old");
    db::upsert_config_value(*t.state, "music_account_expire_at", "1");
    dev().script({{"path", "/r"}, {"body", "x"}});
    EXPECT_EQ(services::get_with_retry(ctx, "/r"), "x");
    EXPECT_EQ(DevService::header(dev().requests()[0], "Authorization"), "Bearer old");
}

// Builds the environment by hand: a service URL on an unused port, trace and sleep callbacks that
// record into locals, and a clock fixed at zero. It then opens and migrates a temporary database
// before calling get_with_retry. The first two attempts are refused because nothing is listening
// on that port.
TEST(RetryAfterRefusal, AServiceThatComesUpInTimeAnswersTheThirdAttempt) {
    using std::chrono::milliseconds;
    const int port = quillora::testing_support::unused_port();
    std::unique_ptr<DevService> late;
    std::vector<std::string> lines;
    std::vector<milliseconds> waits;
    commands::Environment env;
    env.service = {"http://127.0.0.1:" + std::to_string(port), ""};
    env.trace = [&](std::string_view line) { lines.emplace_back(line); };
    // The second wait is when the service starts listening on the port that refused twice.
    env.sleep = [&](milliseconds wait) {
        waits.push_back(wait);
        // Starting the service inside the second wait means the third attempt finds it listening.
        if (waits.size() == 2) late = std::make_unique<DevService>(port);
    };
    env.unix_now = [] { return std::int64_t{0}; };
    quillora::testing_support::TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    db::migrate(conn);
    auto state = std::make_shared<db::DbState>(std::move(conn));
    quillora::testing_support::RecordingSink sink;
    commands::AppContext app(env, sink);
    commands::CommandContext ctx(app, "test", state);
    db::upsert_config_value(*state, "music_account_access_token", "t");

    // The unscripted dev service answers this path with HTTP 200 and a JSON body whose code is
    // 401. The helper returns that text unchanged rather than raising an error.
    const std::string body = services::get_with_retry(ctx, "/system/user/getUserInfo");
    EXPECT_EQ(body, R"({"code":401,"msg":"认证失败，无法访问系统资源","data":null})");
    EXPECT_EQ(waits, (std::vector<milliseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));
    // These are the five lines from the refused case, followed by the third attempt's RESP line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[1].starts_with("[retry] 网络错误 (第1次), 1s 后重试: HTTP 错误: ")) << lines[1];
    EXPECT_TRUE(lines[3].starts_with("[retry] 网络错误 (第2次), 2s 后重试: HTTP 错误: ")) << lines[3];
    EXPECT_TRUE(lines[5].starts_with("[http] RESP 200 OK (")) << lines[5];
}

}  // namespace
