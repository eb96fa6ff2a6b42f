// Registration, login, logout, the account state and the profile, through the real command
// table and against the development service (which decrypts and checks the encrypted bodies).

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "database/config_table.hpp"
#include "services/account.hpp"
#include "support/dev_service.hpp"
#include "support/silent_service.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;

namespace {

constexpr std::int64_t kMax = INT64_MAX;

class Account : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};

    std::optional<std::string> stored(std::string_view key) { return db::get_config_value(*t.state, key); }
    json::Ordered login(const std::string& email, const std::string& password) {
        return t.ok("login_music_account", {{"input", {{"email", email}, {"password", password}}}});
    }
    Reply login_reply(const std::string& email, const std::string& password) {
        return t.call("login_music_account", {{"input", {{"email", email}, {"password", password}}}});
    }
    /// Logs in with a scripted token reply.
    Reply login_with(const json::Ordered& reply_body, int status = 200) {
        dev().script({{"path", "/auth/userLogin"}, {"status", status}, {"body", reply_body}});
        return login_reply("a@b.c", "pw");
    }
    static std::string error(const std::string& code, const std::string& message) {
        return json::Ordered{{"code", code}, {"message", message}}.dump();
    }
};

// ---- the rows --------------------------------------------------------------------------------

// ---- registration ---------------------------------------------------------------------------

TEST_F(Account, RegisterWithTheMailedCodeThenLogIn) {
    EXPECT_EQ(t.ok("send_email_code", {{"email", "new@quillora.test"}}), "验证码已发送，请注意查收邮件");
    const std::string code = dev().email_code("new@quillora.test");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(t.ok("email_register", {{"email", "new@quillora.test"}, {"emailCode", code}, {"password", "p@ss 密码"}}),
              "注册成功");
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["target"], "/auth/emailCode?email=new%40quillora.test");
    const auto& reg = requests[1];
    EXPECT_EQ(reg["decryptedBody"],
              R"({"authType":"email","userType":"pc_user","email":"new@quillora.test","emailCode":")" + code +
                  R"(","password":"p@ss 密码"})");
    EXPECT_EQ(DevService::header(reg, "encrypt-key")->size(), 88u);
    EXPECT_EQ(DevService::header(reg, "Content-Type"), "application/json;charset=utf-8");
    EXPECT_FALSE(DevService::header(reg, "Authorization"));
    EXPECT_EQ(reg["body"].get<std::string>().find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);                     // the raw Base64 text, not quoted or wrapped
    EXPECT_FALSE(stored("music_account_user_name"));  // registration logs nobody in

    // The wrong code is the service's refusal, passed on as it is.
    EXPECT_EQ(t.call("email_register", {{"email", "x@y.z"}, {"emailCode", "000000"}, {"password", "p"}}).body,
              error("INTERNAL", "验证码错误"));
    EXPECT_TRUE(login("  new@quillora.test\t", "p@ss 密码")["loggedIn"]);
}

struct ReplyCase {
    const char* title;
    int status;
    std::string body;
    std::string answer;  // the command's text, or the error payload's message
    bool ok;
    std::string code = "INTERNAL";
};

std::string case_name(const ::testing::TestParamInfo<ReplyCase>& info) {
    std::string name;
    for (char ch : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

class EmailCodeReplies : public Account, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(EmailCodeReplies, StatusAndEnvelope) {
    const ReplyCase& c = GetParam();
    dev().script({{"path", "/auth/emailCode"}, {"status", c.status}, {"body", c.body}});
    Reply reply = t.call("send_email_code", {{"email", ""}});
    EXPECT_EQ(dev().requests()[0]["target"], "/auth/emailCode?email=");
    if (c.ok) {
        EXPECT_EQ(reply.kind, Reply::Kind::Ok);
        EXPECT_EQ(reply.body, json::Ordered(c.answer).dump());
    } else {
        EXPECT_EQ(reply.body, error(c.code, c.answer));
    }
}

const std::string kLong = std::string(198, 'e') + "错误";

INSTANTIATE_TEST_SUITE_P(
    Replies, EmailCodeReplies,
    ::testing::Values(ReplyCase{"empty body", 200, "", "验证码已发送，请注意查收邮件", true},
                      ReplyCase{"plain text", 200, "sent", "验证码已发送，请注意查收邮件", true},
                      ReplyCase{"code 200", 200, R"({"code":200,"msg":"x"})", "验证码已发送，请注意查收邮件", true},
                      ReplyCase{"code 500 msg", 200, R"({"code":500,"msg":"发送太频繁"})", "发送太频繁", false},
                      ReplyCase{"code 500 bare", 200, R"({"code":500})", "发送邮箱验证码失败", false},
                      ReplyCase{"status 502", 502, kLong,
                                "发送邮箱验证码失败 HTTP 502 Bad Gateway: " + std::string(198, 'e'), false}),
    case_name);

class RegisterReplies : public Account, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RegisterReplies, StatusAndEnvelope) {
    const ReplyCase& c = GetParam();
    dev().script({{"path", "/auth/userRegister"}, {"status", c.status}, {"body", c.body}});
    Reply reply = t.call("email_register", {{"email", ""}, {"emailCode", ""}, {"password", ""}});
    if (c.ok) {
        EXPECT_EQ(reply.kind, Reply::Kind::Ok);
        EXPECT_EQ(reply.body, json::Ordered(c.answer).dump());
    } else if (c.answer.ends_with("*")) {
        const auto payload = json::Ordered::parse(reply.body);
        EXPECT_EQ(payload["code"], c.code);
        EXPECT_TRUE(payload["message"].get<std::string>().starts_with(c.answer.substr(0, c.answer.size() - 1)))
            << reply.body;
    } else {
        EXPECT_EQ(reply.body, error(c.code, c.answer));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RegisterReplies,
    ::testing::Values(ReplyCase{"code 200 msg", 200, R"({"code":200,"msg":"欢迎"})", "欢迎", true},
                      ReplyCase{"code 200 bare", 200, R"({"code":200})", "注册成功", true},
                      ReplyCase{"code 200 empty msg", 200, R"({"code":200,"msg":""})", "", true},
                      ReplyCase{"code 500 msg", 200, R"({"code":500,"msg":"账号已存在"})", "账号已存在", false},
                      ReplyCase{"code 500 bare", 200, R"({"code":500})", "注册失败", false},
                      ReplyCase{"status 400", 400, "{}", "HTTP 错误: HTTP status client error (400 Bad Request)*",
                                false, "HTTP_ERROR"},
                      ReplyCase{"html page", 200, "<html>" + std::string(300, 'h'),
                                "注册响应解析失败: <html>" + std::string(194, 'h'), false}),
    case_name);

// ---- login ----------------------------------------------------------------------------------

struct InputCase {
    std::string email;
    std::string password;
    std::string message;
};

class LoginInput : public Account, public ::testing::WithParamInterface<InputCase> {};

TEST_P(LoginInput, RefusedBeforeAnythingIsSent) {
    EXPECT_EQ(login_reply(GetParam().email, GetParam().password).body,
              error("INVALID_INPUT", "参数无效: " + GetParam().message));
    EXPECT_TRUE(dev().requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Checks, LoginInput,
                         ::testing::Values(InputCase{"", "pw", "email cannot be empty"},
                                           InputCase{" \u3000\t", "pw", "email cannot be empty"},
                                           InputCase{"ab.c", "pw", "invalid email format"},
                                           InputCase{"a@bc", "pw", "invalid email format"},
                                           InputCase{"a@b.c", "", "password cannot be empty"}));

TEST_F(Account, LoginInputRecordIsCheckedByTheIpcLayer) {
    Reply reply = t.call("login_music_account", {{"input", {{"email", "a@b.c"}}}});
    EXPECT_EQ(reply.kind, Reply::Kind::Refused);
    EXPECT_NE(reply.body.find("missing field `password`"), std::string::npos) << reply.body;
}

TEST_F(Account, LoginStoresTheAccountAndSendsTheExactEncryptedBody) {
    const json::Ordered state = login("  demo@quillora.test ", "demo1234");
    EXPECT_EQ(state["loggedIn"], true);
    EXPECT_EQ(state["userName"], "demo@quillora.test");
    EXPECT_EQ(state["expireAt"], t.now + 7 * 24 * 3600);
    EXPECT_EQ(state["scope"], "all");
    const std::string token = state["accessToken"];
    EXPECT_EQ(token.size(), 48u);
    EXPECT_EQ(stored("music_account_access_token"), token);
    EXPECT_TRUE(stored("music_account_refresh_token"));
    EXPECT_EQ(t.ok("get_music_account_state"), state);
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["decryptedBody"],
              R"({"authType":"email","email":"demo@quillora.test","password":"demo1234"})");

    // The profile of the account just logged in, with only the four user keys kept.
    EXPECT_EQ(t.ok("get_music_user_info").dump(),
              R"({"user":{"userId":100,"userName":"demo@quillora.test","nickName":"演示用户","avatar":null},)"
              R"("roles":["common"],"permissions":[]})");

    const json::Ordered out = t.ok("logout_music_account");
    EXPECT_EQ(out.dump(), R"({"loggedIn":false,"userName":null,"accessToken":null,"expireAt":null,"scope":null})");
    EXPECT_EQ(t.ok("get_music_account_state"), out);
    t.dispatcher.drain();  // the service is told after the answer
    requests = dev().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2]["target"], "/auth/userLogout");
    EXPECT_EQ(DevService::header(requests[2], "Authorization"), "Bearer " + token);
    EXPECT_EQ(requests[2]["body"], "");
    EXPECT_FALSE(stored("music_account_refresh_token"));
    // The service forgot the token: the profile is refused by it.
    db::upsert_config_value(*t.state, "music_account_access_token", token);
    EXPECT_EQ(t.call("get_music_user_info").body, error("INTERNAL", "认证失败，无法访问系统资源"));
}

TEST_F(Account, PasswordOfOneBlankIsSentUnchanged) {
    EXPECT_EQ(login_reply("demo@quillora.test", " ").body, error("INTERNAL", "用户不存在/密码错误"));
    EXPECT_EQ(dev().requests()[0]["decryptedBody"],
              R"({"authType":"email","email":"demo@quillora.test","password":" "})");
    EXPECT_FALSE(stored("music_account_user_name"));
}

struct ExpiryCase {
    std::int64_t now;
    std::int64_t expire_in;
    std::int64_t expected;
};

class ExpiryArithmetic : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ExpiryArithmetic, NegativeCountsAsZeroAndOverflowSaturates) {
    EXPECT_EQ(services::expiry_from(GetParam().now, GetParam().expire_in), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sums, ExpiryArithmetic,
                         ::testing::Values(ExpiryCase{1'700'000'000, 7200, 1'700'007'200},
                                           ExpiryCase{1'700'000'000, -5, 1'700'000'000},
                                           ExpiryCase{1'700'000'000, 0, 1'700'000'000},
                                           ExpiryCase{1'700'000'000, kMax, kMax}, ExpiryCase{1, kMax - 1, kMax},
                                           ExpiryCase{2, kMax - 1, kMax}, ExpiryCase{0, INT64_MIN, 0}));

struct StoredExpiryCase {
    std::string text;
    std::optional<std::int64_t> expected;
};

class StoredExpiry : public ::testing::TestWithParam<StoredExpiryCase> {};

TEST_P(StoredExpiry, PlainDecimalOnly) { EXPECT_EQ(services::parse_expiry(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Texts, StoredExpiry,
                         ::testing::Values(StoredExpiryCase{"1700000000", 1'700'000'000}, StoredExpiryCase{"+5", 5},
                                           StoredExpiryCase{"-5", -5}, StoredExpiryCase{"9223372036854775807", kMax},
                                           StoredExpiryCase{"-9223372036854775808", INT64_MIN},
                                           StoredExpiryCase{"9223372036854775808", std::nullopt},
                                           StoredExpiryCase{"", std::nullopt}, StoredExpiryCase{"-", std::nullopt},
                                           StoredExpiryCase{" 5", std::nullopt}, StoredExpiryCase{"5 ", std::nullopt},
                                           StoredExpiryCase{"1e3", std::nullopt},
                                           StoredExpiryCase{"soon", std::nullopt}));

TEST_F(Account, ExpiryFromTheReplyDecidesLoggedIn) {
    auto state =
        json::Ordered::parse(login_with({{"code", 200}, {"data", {{"access_token", "t1"}, {"expire_in", 7200}}}}).body);
    EXPECT_EQ(state["expireAt"], t.now + 7200);
    EXPECT_EQ(state["loggedIn"], true);
    state =
        json::Ordered::parse(login_with({{"code", 200}, {"data", {{"access_token", "t2"}, {"expire_in", -5}}}}).body);
    EXPECT_EQ(state["expireAt"], t.now);
    EXPECT_EQ(state["loggedIn"], false);
    EXPECT_EQ(state["accessToken"], "t2");
    state =
        json::Ordered::parse(login_with({{"code", 200}, {"data", {{"access_token", "t3"}, {"expire_in", kMax}}}}).body);
    EXPECT_EQ(state["expireAt"], kMax);
}

TEST_F(Account, AbsentFieldsKeepTheEarlierLoginsValues) {
    (void)login_with({{"code", 200},
                      {"data", {{"access_token", "t1"}, {"refresh_token", "r1"}, {"scope", "s1"}, {"expire_in", 10}}}});
    t.now += 100;  // the stored expiry has passed
    auto state = json::Ordered::parse(
        login_with({{"code", 200}, {"data", {{"access_token", "t2"}, {"refresh_token", nullptr}, {"other", 1}}}}).body);
    EXPECT_EQ(state["accessToken"], "t2");
    EXPECT_EQ(state["expireAt"], t.now - 100 + 10);
    EXPECT_EQ(state["loggedIn"], false);
    EXPECT_EQ(state["scope"], "s1");
    EXPECT_EQ(stored("music_account_refresh_token"), "r1");
}

class LoginReplies : public Account, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LoginReplies, FailuresLeaveTheAccountUnchanged) {
    db::upsert_config_value(*t.state, "music_account_user_name", "before@x.y");
    const ReplyCase& c = GetParam();
    dev().script({{"path", "/auth/userLogin"}, {"status", c.status}, {"body", c.body}});
    Reply reply = login_reply("a@b.c", "pw");
    const auto payload = json::Ordered::parse(reply.body);
    EXPECT_EQ(payload["code"], c.code);
    if (c.answer.ends_with("*"))
        EXPECT_TRUE(payload["message"].get<std::string>().starts_with(c.answer.substr(0, c.answer.size() - 1)))
            << reply.body;
    else EXPECT_EQ(payload["message"], c.answer);
    EXPECT_EQ(stored("music_account_user_name"), "before@x.y");
    EXPECT_FALSE(stored("music_account_access_token"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LoginReplies,
    ::testing::Values(
        ReplyCase{"code 500 msg", 200, R"({"code":500,"msg":"密码错误"})", "密码错误", false},
        ReplyCase{"code 401 bare", 200, R"({"code":401})", "服务端返回错误状态: 401", false},
        ReplyCase{"code 200 no data", 200, R"({"code":200,"msg":"ok"})", "服务端响应缺少 data", false},
        ReplyCase{"not json", 200, "<html>", "HTTP 错误: error decoding response body: *", false, "HTTP_ERROR"},
        ReplyCase{"no access token", 200, R"({"code":200,"data":{"expire_in":1}})",
                  "HTTP 错误: error decoding response body: missing field `access_token`*", false, "HTTP_ERROR"},
        ReplyCase{"status 503", 503, "{}", "HTTP 错误: HTTP status server error (503 Service Unavailable)*", false,
                  "HTTP_ERROR"}),
    case_name);

// ---- logout and the stored state ------------------------------------------------------------

TEST_F(Account, LogoutWithoutATokenSendsNothingAndClearsTheKeys) {
    db::upsert_config_value(*t.state, "music_account_user_name", "u@x.y");
    db::upsert_config_value(*t.state, "music_account_scope", "all");
    EXPECT_EQ(t.ok("logout_music_account")["userName"], nullptr);
    EXPECT_FALSE(stored("music_account_scope"));
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(Account, LogoutWhileTheServiceIsUnreachableStillSucceeds) {
    TestApp offline{nullptr, unreachable()};
    for (const char* key : {"music_account_user_name", "music_account_access_token", "music_account_refresh_token",
                            "music_account_expire_at", "music_account_scope"})
        db::upsert_config_value(*offline.state, key, "1");
    EXPECT_EQ(offline.ok("logout_music_account").dump(),
              R"({"loggedIn":false,"userName":null,"accessToken":null,"expireAt":null,"scope":null})");
    for (const char* key : {"music_account_user_name", "music_account_access_token", "music_account_refresh_token"})
        EXPECT_FALSE(db::get_config_value(*offline.state, key)) << key;
}

TEST_F(Account, LogoutAnswersWithoutWaitingForTheService) {
    // A service that takes the request and never answers: the user is signed out all the same,
    // before the service has even been asked.
    testing_support::SilentService silent;
    TestApp slow{nullptr, {silent.base(), ""}};
    for (const char* key : {"music_account_user_name", "music_account_access_token", "music_account_scope"})
        db::upsert_config_value(*slow.state, key, "1");
    std::promise<Reply> answered;
    std::future<Reply> answer = answered.get_future();
    ASSERT_TRUE(slow.dispatcher.invoke("logout_music_account", json::Node::from_json(json::Ordered::object()),
                                       [&](Reply r) { answered.set_value(std::move(r)); }));
    while (silent.accepted() == 0) std::this_thread::yield();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the logout waited for the service's answer";
    EXPECT_EQ(answer.get().body,
              R"({"loggedIn":false,"userName":null,"accessToken":null,"expireAt":null,"scope":null})");
    EXPECT_FALSE(db::get_config_value(*slow.state, "music_account_access_token"));
    // The service's exchange ends with the connection, not with the client's time limit.
    silent.close();
    slow.dispatcher.drain();
}

TEST_F(Account, StoredStateRules) {
    db::upsert_config_value(*t.state, "music_account_access_token", "");
    EXPECT_EQ(t.ok("get_music_account_state").dump(),
              R"({"loggedIn":true,"userName":null,"accessToken":"","expireAt":null,"scope":null})");
    t.ok("set_config", {{"key", "music_account_expire_at"}, {"value", "tomorrow"}});
    EXPECT_EQ(t.ok("get_music_account_state")["loggedIn"], true);
    EXPECT_EQ(t.ok("get_music_account_state")["expireAt"], nullptr);
    t.ok("set_config", {{"key", "music_account_expire_at"}, {"value", std::to_string(t.now)}});
    EXPECT_EQ(t.ok("get_music_account_state")["loggedIn"], false);
    t.ok("set_config", {{"key", "music_account_expire_at"}, {"value", std::to_string(t.now + 1)}});
    EXPECT_EQ(t.ok("get_music_account_state")["loggedIn"], true);
}

// ---- profile --------------------------------------------------------------------------------

struct ProfileCase {
    const char* title;
    std::string data;      // the reply's data
    std::string expected;  // the command's JSON, or the error message prefix
    bool ok;
};

class Profile : public Account, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(Profile, RecordRules) {
    db::upsert_config_value(*t.state, "music_account_access_token", "tok");
    dev().script({{"path", "/system/user/getUserInfo"}, {"body", R"({"code":200,"data":)" + GetParam().data + "}"}});
    Reply reply = t.call("get_music_user_info");
    if (GetParam().ok) {
        EXPECT_EQ(reply.kind, Reply::Kind::Ok);
        EXPECT_EQ(reply.body, GetParam().expected);
    } else {
        const auto payload = json::Ordered::parse(reply.body);
        EXPECT_EQ(payload["code"], "INTERNAL");
        EXPECT_TRUE(payload["message"].get<std::string>().starts_with("解析用户信息失败: " + GetParam().expected))
            << reply.body;
    }
    EXPECT_EQ(DevService::header(dev().requests()[0], "Authorization"), "Bearer tok");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Profile,
    ::testing::Values(
        ProfileCase{
            "no avatar", R"({"user":{"userId":7,"userName":"u","nickName":"昵称"}})",
            R"({"user":{"userId":7,"userName":"u","nickName":"昵称","avatar":null},"roles":null,"permissions":null})",
            true},
        ProfileCase{"many keys",
                    R"({"user":{"a":1,"userId":7,"b":[1],"userName":"u","c":{},"avatar":"http://i/a.png",)"
                    R"("nickName":null,"d":null},"roles":["r"],"permissions":["p:q"],"more":1})",
                    R"({"user":{"userId":7,"userName":"u","nickName":null,"avatar":"http://i/a.png"},"roles":["r"],)"
                    R"("permissions":["p:q"]})",
                    true},
        ProfileCase{"user null", R"({"user":null})", R"({"user":null,"roles":null,"permissions":null})", true},
        ProfileCase{"no userName", R"({"user":{"userId":7}})", "missing field `userName`", false},
        ProfileCase{"userId text", R"({"user":{"userId":"7","userName":"u"}})", "invalid type: string \"7\"", false},
        ProfileCase{"role number", R"({"roles":["a",1]})", "invalid type: integer `1`", false}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) {
        std::string name;
        for (char ch : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(Account, ProfileWithoutATokenSendsNothing) {
    EXPECT_EQ(t.call("get_music_user_info").body, error("INVALID_INPUT", "参数无效: 请先登录音乐账号"));
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(Account, ProfileEnvelopeFailures) {
    db::upsert_config_value(*t.state, "music_account_access_token", "tok");
    dev().script(
        json::Ordered::array({{{"path", "/system/user/getUserInfo"}, {"body", R"({"code":200})"}},
                              {{"path", "/system/user/getUserInfo"}, {"body", R"({"code":403,"msg":"禁止"})"}}}));
    EXPECT_EQ(t.call("get_music_user_info").body, error("INTERNAL", "服务端响应缺少 data"));
    EXPECT_EQ(t.call("get_music_user_info").body, error("INTERNAL", "禁止"));
}

}  // namespace
