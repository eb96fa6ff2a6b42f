/*
 * Exercises the dispatcher end to end. It covers the plain-text refusals for bad command names and
 * bad arguments, a refused call writing nothing, a command that needs unmanaged state,
 * asynchronous rows on the worker pool, synchronous rows run off the caller in send order, and
 * local commands that are not held up while a silent service occupies every service worker.
 * Answers come back through callbacks, so the tests gather them under a mutex and call drain()
 * before checking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/silent_service.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

namespace {
// A node built from text, so that duplicate keys and exact numbers reach the reader as sent.
json::Node args(std::string_view text) { return json::parse(text); }
}  // namespace

// One refusal: the arguments as raw JSON text, and the exact Reply kind and body expected.
struct RefusalCase {
    std::string command;
    std::string args;
    Reply::Kind kind;
    std::string body;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

// call_raw hands over the parsed node untouched, so duplicate keys and wrong types reach the
// argument reader as sent.
TEST_P(Refusals, TheIpcLayerAnswersWithPlainText) {
    TestApp t;
    const auto& c = GetParam();
    Reply r = t.call_raw(c.command, args(c.args));
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.body, c.body);
}

// Command names must match exactly. "Greet" and "greet " are NotFound, and the body quotes the
// name as given, hence the two spaces. Argument faults are Refused and name the key, the command
// and the reason.
INSTANTIATE_TEST_SUITE_P(
    All, Refusals,
    testing::Values(
        RefusalCase{"greet", "{}", Reply::Kind::Refused,
                    "invalid args `name` for command `greet`: command greet missing required key name"},
        RefusalCase{"greet", R"({"name":null})", Reply::Kind::Refused,
                    "invalid args `name` for command `greet`: invalid type: null, expected a string"},
        RefusalCase{"greet", R"({"name":5})", Reply::Kind::Refused,
                    "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
        RefusalCase{"set_config", R"({"key":"k"})", Reply::Kind::Refused,
                    "invalid args `value` for command `set_config`: command set_config missing required key value"},
        RefusalCase{"greet", R"({"name":"a","name":"b"})", Reply::Kind::Refused,
                    "invalid args `name` for command `greet`: duplicate field `name`"},
        RefusalCase{"Greet", R"({"name":"a"})", Reply::Kind::NotFound, "Command Greet not found"},
        RefusalCase{"greet ", R"({"name":"a"})", Reply::Kind::NotFound, "Command greet  not found"}));

// The set_config refused for its missing value must not have stored "k", so the later get_config
// is an Error.
TEST(Dispatcher, RefusedArgumentWritesNothing) {
    TestApp t;
    (void)t.call_raw("set_config", args(R"({"key":"k"})"));
    EXPECT_EQ(t.call("get_config", {{"key", "k"}}).kind, Reply::Kind::Error);
}

// The AppContext has no database, so get_all_config, which uses state, is answered with the
// not-managed text. invoke itself still returns true.
TEST(Dispatcher, UnmanagedStateIsRefused) {
    testing_support::RecordingSink sink;
    commands::AppContext context(commands::Environment{}, sink);
    commands::Dispatcher d(commands::all_commands(), context);
    std::optional<Reply> reply;
    ASSERT_TRUE(d.invoke("get_all_config", json::parse("{}"), [&](Reply r) { reply = std::move(r); }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body,
              "state not managed for field `state` on command `get_all_config`. You must call `.manage()` before "
              "using this command");
}

namespace {
struct WhereInput {
    std::optional<std::int64_t> limit;
};
// Set by the test before invoking, so that where() can tell whether it runs on the calling thread.
std::thread::id g_main_thread;
// Answers "main" on the caller's thread, otherwise the limit or "none". None of the expected
// answers is "main", which shows that asynchronous rows run elsewhere.
json::Ordered where(commands::CommandContext&, const WhereInput& in) {
    if (std::this_thread::get_id() == g_main_thread) return "main";
    return in.limit ? json::Ordered(*in.limit) : json::Ordered("none");
}
}  // namespace

TEST(Dispatcher, AsyncRowsRunOnTheWorkerPoolAndAnswerOnce) {
    testing_support::RecordingSink sink;
    commands::AppContext context(commands::Environment{}, sink);
    g_main_thread = std::this_thread::get_id();
    std::vector<commands::CommandRow> rows;
    // optional_int takes a missing key and null as none. It refuses 2.5 and "20" with type errors
    // that name i64.
    rows.push_back(commands::command("where", commands::RunMode::Async, false,
                                     {commands::arg::optional_int("limit", &WhereInput::limit)}, where));
    // A row built by hand whose handler throws a plain runtime_error. The dispatcher must turn it
    // into an INTERNAL body carrying the exception's text.
    rows.push_back({"boom",
                    commands::RunMode::Async,
                    false,
                    {},
                    [](commands::CommandContext&, const commands::Args&) -> json::Ordered {
                        throw std::runtime_error("unexpected");
                    },
                    {}});
    commands::Dispatcher d(std::move(rows), context);
    std::mutex m;
    std::vector<std::string> answers;
    auto record = [&](Reply r) {
        std::lock_guard g(m);
        answers.push_back(r.body);
    };
    for (const char* a : {"{}", R"({"limit":null})", R"({"limit":20})", R"({"limit":2.5})", R"({"limit":"20"})"})
        ASSERT_TRUE(d.invoke("where", json::parse(a), record));
    ASSERT_TRUE(d.invoke("boom", json::parse("{}"), record));
    // drain waits until every queued call has answered. Pool order is not fixed, so the answers
    // are sorted before comparing.
    d.drain();
    std::sort(answers.begin(), answers.end());
    // Sorted bytewise, '"' (0x22) precedes '2' (0x32), which precedes 'i', which precedes '{', and
    // that fixes this order. Six answers for six invokes shows that each call answered exactly
    // once.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "\"none\"", "\"none\"", "20",
                           "invalid args `limit` for command `where`: invalid type: floating point `2.5`, expected i64",
                           "invalid args `limit` for command `where`: invalid type: string \"20\", expected i64",
                           R"({"code":"INTERNAL","message":"unexpected"})"}));
}

// With the synchronous rows off the caller's thread, a long one (a scan) leaves the caller free
// at once, and what is sent meanwhile (an asynchronous request and more synchronous ones) starts
// only after it has answered, in the order sent.
TEST(Dispatcher, SyncRowsOffTheCallerKeepTheOrderOfRequests) {
    testing_support::RecordingSink sink;
    commands::AppContext context(commands::Environment{}, sink);
    const auto caller = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable changed;
    // release is guarded by m. The scan's handler blocks on `changed` until the test sets release.
    bool release = false;
    std::vector<std::string> log;  // bodies started and answers, as they happen
    auto note = [&](std::string entry) {
        std::lock_guard g(m);
        log.push_back(std::move(entry));
        changed.notify_all();
    };
    std::vector<commands::CommandRow> rows;
    // The scan notes that it started, waits for release, then reports whether it ran on the
    // caller's thread.
    rows.push_back({"scan",
                    commands::RunMode::Sync,
                    false,
                    {},
                    [&](commands::CommandContext&, const commands::Args&) -> json::Ordered {
                        note("scan runs");
                        std::unique_lock g(m);
                        changed.wait(g, [&] { return release; });
                        return std::this_thread::get_id() == caller ? "on the caller" : "off the caller";
                    },
                    {}});
    rows.push_back({"hot",
                    commands::RunMode::Async,
                    false,
                    {},
                    [&](commands::CommandContext&, const commands::Args&) -> json::Ordered {
                        note("hot runs");
                        return "hot";
                    },
                    {}});
    rows.push_back(
        {"echo",
         commands::RunMode::Sync,
         false,
         {commands::ArgSpec::text("n")},
         [&](commands::CommandContext&, const commands::Args& a) -> json::Ordered { return a.get<std::string>("n"); },
         {}});
    commands::Dispatcher d(std::move(rows), context);
    // If synchronous rows ran on the caller, invoke would block inside the scan until release, and
    // only this thread sets release, so the test would hang.
    d.run_sync_rows_in_order_off_caller();
    auto answer = [&](Reply r) { note("answer " + r.body); };

    ASSERT_TRUE(d.invoke("scan", json::parse("{}"), answer));
    {
        // The caller is back while the scan still runs.
        std::unique_lock g(m);
        // Waits at most 10 s for "scan runs", so a dispatcher that never starts the scan fails the
        // test instead of hanging it.
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [&] { return !log.empty(); }));
    }
    ASSERT_TRUE(d.invoke("hot", json::parse("{}"), answer));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(d.invoke("echo", json::parse(R"({"n":")" + std::to_string(i) + R"("})"), answer));
    // With n missing, this call is refused. The refusal is still queued behind the scan rather
    // than answered at once.
    ASSERT_TRUE(d.invoke("echo", json::parse("{}"), answer));  // refused, in its turn
    // After the pause, the log must hold only "scan runs": neither hot, nor any echo, nor the
    // refusal may have started or answered while the scan holds the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard g(m);
        EXPECT_EQ(log, std::vector<std::string>{"scan runs"});
        // Set under m and then notified, so the scan's wait predicate sees it.
        release = true;
        changed.notify_all();
    }
    d.drain();

    std::lock_guard g(m);
    ASSERT_GE(log.size(), 3u);
    // log[0] is "scan runs", so the scan's answer must be the very next entry, ahead of everything
    // queued behind it.
    EXPECT_EQ(log[1], R"(answer "off the caller")");
    // The asynchronous request was started after the scan's answer; the synchronous ones after
    // it answered in the order sent.
    std::vector<std::string> echoes;
    // Collects the echo answers, leaving out the scan's and hot's, and requires "0" to "19" in
    // send order.
    for (const std::string& e : log)
        if (e.rfind("answer \"", 0) == 0 && e != R"(answer "off the caller")" && e != R"(answer "hot")")
            echoes.push_back(e);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back("answer \"" + std::to_string(i) + "\"");
    EXPECT_EQ(echoes, expected);
    // Although hot is asynchronous, it must start only after index 1, that is after the scan's
    // answer. hot answers exactly once, and so does the refusal.
    EXPECT_NE(std::find(log.begin() + 2, log.end(), "hot runs"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), R"(answer "hot")"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("answer invalid args `n`", 0) == 0; }),
              1);
}

// However many calls wait on a service that does not answer, a local command is not kept waiting
// behind them: with every thread for the service's calls taken, a file is read at once.
TEST(Dispatcher, LocalCommandsNeverWaitBehindTheService) {
    testing_support::SilentService service;
    // TestApp points at the silent service, so each list_ranks call connects and then waits for a
    // reply that never comes.
    TestApp t(nullptr, {service.base(), ""});
    std::atomic<int> answered{0};
    // kServiceWorkers + 8 calls occupy every service thread and leave eight more queued behind
    // them.
    const int calls = static_cast<int>(commands::Dispatcher::kServiceWorkers) + 8;
    for (int i = 0; i < calls; ++i)
        ASSERT_TRUE(t.dispatcher.invoke("list_ranks", json::parse("{}"), [&](const Reply&) { ++answered; }));
    // Each thread for the service's calls has connected and waits for its reply.
    while (service.accepted() < commands::Dispatcher::kServiceWorkers)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const std::filesystem::path file = t.dir.path() / "songs.txt";
    std::ofstream(file) << "晴天 - 周杰伦\n";
    // read_text_file runs while every service thread is blocked. answered still being 0 afterwards
    // shows the read did not wait behind them.
    const Reply read = t.call("read_text_file", {{"path", file.string()}});
    EXPECT_EQ(read.kind, Reply::Kind::Ok) << read.body;
    EXPECT_EQ(json::Ordered::parse(read.body), "晴天 - 周杰伦\n");
    EXPECT_EQ(answered.load(), 0) << "the file was read only once calls to the service had given up";

    // Closing the service makes the pending calls fail, so drain returns and every one of the
    // calls answers exactly once.
    service.close();
    t.dispatcher.drain();
    EXPECT_EQ(answered.load(), calls);
}
