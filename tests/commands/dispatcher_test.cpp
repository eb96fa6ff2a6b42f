#include <gtest/gtest.h>

#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

namespace {
// A node built from text, so that duplicate keys and exact numbers reach the reader as sent.
json::Node args(std::string_view text) { return json::parse(text); }
}  // namespace

struct RefusalCase {
    std::string command;
    std::string args;
    Reply::Kind kind;
    std::string body;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, TheIpcLayerAnswersWithPlainText) {
    TestApp t;
    const auto& c = GetParam();
    Reply r = t.call_raw(c.command, args(c.args));
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.body, c.body);
}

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

TEST(Dispatcher, RefusedArgumentWritesNothing) {
    TestApp t;
    (void)t.call_raw("set_config", args(R"({"key":"k"})"));
    EXPECT_EQ(t.call("get_config", {{"key", "k"}}).kind, Reply::Kind::Error);
}

TEST(Dispatcher, UnmanagedStateIsRefused) {
    testing_support::RecordingSink sink;
    commands::AppContext context(commands::Environment{}, &sink);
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
std::thread::id g_main_thread;
json::Ordered where(commands::CommandContext&, const WhereInput& in) {
    if (std::this_thread::get_id() == g_main_thread) return "main";
    return in.limit ? json::Ordered(*in.limit) : json::Ordered("none");
}
}  // namespace

TEST(Dispatcher, AsyncRowsRunOnTheWorkerPoolAndAnswerOnce) {
    testing_support::RecordingSink sink;
    commands::AppContext context(commands::Environment{}, &sink);
    g_main_thread = std::this_thread::get_id();
    std::vector<commands::CommandRow> rows;
    rows.push_back(commands::command("where", commands::RunMode::Async, false,
                                     {commands::arg::optional_int("limit", &WhereInput::limit)}, where));
    rows.push_back({"boom", commands::RunMode::Async, false, {},
                    [](commands::CommandContext&, const commands::Args&) -> json::Ordered {
                        throw std::runtime_error("unexpected");
                    }});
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
    d.drain();
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "\"none\"", "\"none\"", "20",
                           "invalid args `limit` for command `where`: invalid type: floating point `2.5`, expected i64",
                           "invalid args `limit` for command `where`: invalid type: string \"20\", expected i64",
                           R"({"code":"INTERNAL","message":"unexpected"})"}));
}
