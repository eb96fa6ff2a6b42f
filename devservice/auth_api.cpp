// Accounts of the development service: e-mail codes (printed on standard output instead of
// mailed), registration and login with encrypted bodies, tokens, logout and the profile.
//
// Encrypted bodies are checked byte for byte against the compact JSON the client must send
// (keys in order, no blanks), so a client that writes them any other way is refused.

#include <cstdio>
#include <random>

#include "dev_crypto.hpp"
#include "dev_server.hpp"

namespace devservice {

namespace {

// One registered user. Login compares the stored password with the sent one as plain text, and the
// profile reply is filled from these fields.
struct Account {
    std::int64_t user_id;
    std::string email;
    std::string password;
    std::string nick_name;
};

// All account data, shared by every handler through one shared_ptr. Each field below is read or
// written only while mutex is held, and both reset and each handler take the lock for their whole
// access.
struct AuthState {
    std::mutex mutex;
    std::vector<Account> accounts;
    std::map<std::string, std::string> codes;  // e-mail → code sent last
    // Maps an access token to its user id. Tokens are removed only by logout or reset; nothing
    // here expires them.
    std::map<std::string, std::int64_t> tokens;
    // Ids are handed out in order, and reset puts this back to 100, so the demo account is always
    // id 100 and registered users get 101 onwards.
    std::int64_t next_user_id = 100;
    // Draws the six-digit e-mail codes. It is seeded once per state from random_device.
    std::mt19937 generator{std::random_device{}()};

    // Empties every table and reinstalls the demo account. It takes the mutex itself, so a caller
    // must not already hold it.
    void reset() {
        std::lock_guard guard(mutex);
        accounts.clear();
        codes.clear();
        tokens.clear();
        next_user_id = 100;
        // A ready account, so that logging in works without the mail round trip.
        accounts.push_back({next_user_id++, "demo@quillora.test", "demo1234", "演示用户"});
    }
    // Linear search by exact, case-sensitive e-mail. The caller must hold mutex. The pointer stays
    // valid only until accounts grows, because push_back may move the elements.
    Account* find(const std::string& email) {
        for (Account& a : accounts)
            if (a.email == email) return &a;
        return nullptr;
    }
};

// Seven days in seconds (7 * 24 * 3600 = 604800). It is only reported in the login reply, with
// four times it for the refresh token; nothing checks a token's age against it.
constexpr std::int64_t kExpireIn = std::int64_t{7} * 24 * 3600;

/// Opens an encrypted body and checks that it is exactly the compact object with these text
/// keys in this order. Gives the object, or answers the refusal itself.
std::optional<Json> open_body(DevServer& server, const httplib::Request& req, httplib::Response& res, std::size_t index,
                              const std::vector<std::string>& keys) {
    std::string why;
    // The encrypt-key header carries what decrypt_request needs to open the body. On failure it
    // fills why, which becomes the text of the 500 reply.
    auto plain = decrypt_request(req.get_header_value("encrypt-key"), req.body, why);
    if (!plain) {
        DevServer::reply(res, envelope(500, "请求解密失败: " + why));
        return std::nullopt;
    }
    // The plain text is noted under the request's index before the shape checks, so refused bodies
    // are noted too.
    server.note_decrypted(index, *plain);
    // Parsing without exceptions: malformed text gives a discarded value, which is not an object
    // and so fails the shape check.
    Json body = Json::parse(*plain, nullptr, false);
    bool shaped = body.is_object() && body.size() == keys.size();
    if (shaped) {
        std::size_t i = 0;
        // Keys are compared position by position in the object's iteration order, and every value
        // must be a string.
        for (auto it = body.begin(); it != body.end(); ++it, ++i)
            if (it.key() != keys[i] || !it.value().is_string()) shaped = false;
    }
    // Compares the parsed object's compact dump with the exact text received. A body that parses
    // but differs byte for byte fails, for example {"email": "a"} with a blank after the colon.
    if (!shaped || body.dump() != *plain) {
        DevServer::reply(res, envelope(500, "请求体格式不符: " + *plain));
        return std::nullopt;
    }
    return body;
}

// Gives the user id for an "Authorization: Bearer <token>" header. The prefix is case-sensitive,
// and its 7 characters are cut off before the token is looked up in the map.
std::optional<std::int64_t> bearer_user(AuthState& state, const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with("Bearer ")) return std::nullopt;
    std::lock_guard guard(state.mutex);
    auto it = state.tokens.find(header.substr(7));
    if (it == state.tokens.end()) return std::nullopt;
    return it->second;
}

// The one account state, for the other areas that act for the user behind a token.
std::weak_ptr<AuthState> g_auth_state;

}  // namespace

// Entry point for the other areas. It gives nullopt when add_auth_api has not run or its state is
// gone, because only a weak reference is kept here.
std::optional<std::int64_t> authorized_user(const httplib::Request& req) {
    auto state = g_auth_state.lock();
    if (!state) return std::nullopt;
    return bearer_user(*state, req);
}

// Creates the state, publishes it for authorized_user, seeds it with reset and registers the
// routes. Each lambda holds its own shared_ptr copy, which keeps the state alive as long as the
// handler exists.
void add_auth_api(DevServer& server) {
    auto state = std::make_shared<AuthState>();
    g_auth_state = state;
    state->reset();
    // A server reset rebuilds the state in place: earlier tokens and codes stop working, and user
    // ids start again at 100.
    server.on_reset([state] { state->reset(); });
    server.dev_view("email-codes", [state] {
        std::lock_guard guard(state->mutex);
        Json out = Json::object();
        for (const auto& [email, code] : state->codes) out[email] = code;
        return out;
    });

    server.get("/auth/emailCode", [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
        const std::string email = req.get_param_value("email");
        if (email.empty()) return DevServer::reply(res, envelope(500, "邮箱不能为空"));
        std::string code;
        {
            std::lock_guard guard(state->mutex);
            // 100000 + n % 900000 lies in 100000..999999, so the code always has six digits. A
            // second request for the same address replaces the earlier code.
            code = std::to_string(100000 + state->generator() % 900000);
            state->codes[email] = code;
        }
        // Printed after the lock is released, and flushed so that the code shows at once even when
        // stdout is a pipe.
        std::printf("[devservice] e-mail code for %s: %s\n", email.c_str(), code.c_str());
        std::fflush(stdout);
        DevServer::reply(res, envelope(200, "操作成功"));
    });

    server.post(
        "/auth/userRegister", [&server, state](const httplib::Request& req, httplib::Response& res, std::size_t index) {
            auto body = open_body(server, req, res, index, {"authType", "userType", "email", "emailCode", "password"});
            if (!body) return;
            // These conversions cannot throw, because open_body has already checked that every
            // value is a string.
            const std::string email = (*body)["email"];
            const std::string password = (*body)["password"];
            if ((*body)["authType"] != "email" || (*body)["userType"] != "pc_user")
                return DevServer::reply(res, envelope(500, "不支持的注册方式"));
            std::lock_guard guard(state->mutex);
            auto code = state->codes.find(email);
            // The code must exist and match, and it is checked before the password and duplicate
            // checks. It is erased only on success, so a refused attempt can be retried with the
            // same code.
            if (code == state->codes.end() || code->second != (*body)["emailCode"])
                return DevServer::reply(res, envelope(500, "验证码错误"));
            if (password.empty()) return DevServer::reply(res, envelope(500, "密码不能为空"));
            if (state->find(email))
                return DevServer::reply(res, envelope(500, "保存用户'" + email + "'失败，注册账号已存在"));
            state->codes.erase(code);
            // The nick name is the part before '@'. With no '@', find gives npos and substr keeps
            // the whole address.
            state->accounts.push_back({state->next_user_id++, email, password, email.substr(0, email.find('@'))});
            DevServer::reply(res, envelope(200, "注册成功"));
        });

    server.post("/auth/userLogin",
                [&server, state](const httplib::Request& req, httplib::Response& res, std::size_t index) {
                    auto body = open_body(server, req, res, index, {"authType", "email", "password"});
                    if (!body) return;
                    std::lock_guard guard(state->mutex);
                    Account* account = state->find((*body)["email"]);
                    // Unknown user, wrong password and a wrong authType all get the same reply.
                    if ((*body)["authType"] != "email" || !account || account->password != (*body)["password"])
                        return DevServer::reply(res, envelope(500, "用户不存在/密码错误"));
                    // Each login makes a fresh token: 24 random bytes, 48 hex characters. Earlier
                    // tokens of the same user stay valid. The refresh token below is not stored
                    // anywhere in this file.
                    const std::string token = hex(random_bytes(24));
                    state->tokens[token] = account->user_id;
                    DevServer::reply(res, envelope(200, "登录成功",
                                                   {{"access_token", token},
                                                    {"refresh_token", hex(random_bytes(24))},
                                                    {"expire_in", kExpireIn},
                                                    {"refresh_expire_in", 4 * kExpireIn},
                                                    {"client_id", "quillora-dev"},
                                                    {"scope", "all"},
                                                    {"openid", nullptr}}));
                });

    // Always answers success, whether or not the header was present or the token was known.
    server.post("/auth/userLogout", [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
        const std::string header = req.get_header_value("Authorization");
        if (header.starts_with("Bearer ")) {
            std::lock_guard guard(state->mutex);
            state->tokens.erase(header.substr(7));
        }
        DevServer::reply(res, envelope(200, "退出成功"));
    });

    server.get("/system/user/getUserInfo", [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
        // bearer_user releases the lock before it is taken again here. If a reset removes the
        // account in between, the loop finds nothing and the reply falls through to 401.
        auto user_id = bearer_user(*state, req);
        if (!user_id) return DevServer::reply(res, envelope(401, "认证失败，无法访问系统资源"));
        std::lock_guard guard(state->mutex);
        for (const Account& a : state->accounts) {
            if (a.user_id != *user_id) continue;
            // Apart from the id, e-mail and nick name, every field is a fixed value.
            Json user = {{"userId", a.user_id},
                         {"tenantId", "000000"},
                         {"deptId", nullptr},
                         {"userName", a.email},
                         {"nickName", a.nick_name},
                         {"userType", "pc_user"},
                         {"email", a.email},
                         {"phonenumber", ""},
                         {"sex", "2"},
                         {"avatar", nullptr},
                         {"status", "0"},
                         {"loginIp", "127.0.0.1"},
                         {"createTime", "2026-01-01 00:00:00"},
                         {"remark", nullptr}};
            return DevServer::reply(res, envelope(200, "操作成功",
                                                  {{"user", std::move(user)},
                                                   {"roles", Json::array({"common"})},
                                                   {"permissions", Json::array()}}));
        }
        DevServer::reply(res, envelope(401, "认证失败，无法访问系统资源"));
    });
}

}  // namespace devservice
