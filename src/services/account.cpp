/*
 * Registers an account, logs in and out against the music service, and reads the login kept in the
 * settings table. Registration and login bodies are encrypted by encrypted_post before anything is
 * sent, and replies are read as RuoYi envelopes. A login checks its input, checks that the
 * returned tokens fit a header, and only then writes the user name, tokens, scope and expiry.
 * read_music_account_state turns those settings back into a state. Logout deletes the local keys
 * at once and tells the service only after the answer.
 */
#include "services/account.hpp"

#include <limits>

#include "core/text.hpp"
#include "database/config_table.hpp"
#include "database/setting_keys.hpp"
#include "services/crypto.hpp"
#include "services/envelope.hpp"
#include "core/record_schema.hpp"
#include "services/service_request.hpp"

namespace quillora::services {

namespace {

using namespace db::keys;

// How many bytes of an unparseable registration reply the error message shows.
constexpr std::size_t kErrorBodyBytes = 200;

/// An encrypted POST as registration and login send it: the key in "encrypt-key", no token.
/// The body is encrypted before anything is sent, so that its errors come first.
ServiceRequest encrypted_post(ServiceContext& ctx, std::string url, const std::string& json_text) {
    // The service's public key and the environment's random source seal the body; the returned key
    // travels in the "encrypt-key" header.
    EncryptedBody encrypted = encrypt_request_body(json_text, ctx.env().service.public_key, ctx.env().random_bytes);
    ServiceRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"encrypt-key", std::move(encrypted.encrypt_key)},
                       {"Content-Type", std::string(kJsonContentType)}};
    request.body = std::move(encrypted.body);
    return request;
}

}  // namespace

const RecordSchema<MusicUserInfo>& schema_of(records::Tag<MusicUserInfo>) {
    // Built once on the first call and shared by every later one; nickName and avatar may be
    // missing, userId and userName may not.
    static const RecordSchema<MusicUserInfo> schema(
        "MusicUserInfo", {records::field("userId", &MusicUserInfo::user_id, json::kinds::i64()),
                          records::field("userName", &MusicUserInfo::user_name, json::kinds::text()),
                          records::field("nickName", &MusicUserInfo::nick_name, json::kinds::optional_text()),
                          records::field("avatar", &MusicUserInfo::avatar, json::kinds::optional_text())});
    return schema;
}

// Every key written, absent values as null.
const RecordSchema<RuoYiUserInfo>& schema_of(records::Tag<RuoYiUserInfo>) {
    // The nested user takes the MusicUserInfo schema's kind, so both records read and write a user
    // the same way.
    static const RecordSchema<RuoYiUserInfo> schema(
        "RuoYiUserInfo",
        {records::field("user", &RuoYiUserInfo::user,
                        json::kinds::optional(records::schema_for<MusicUserInfo>().kind())),
         records::field("roles", &RuoYiUserInfo::roles, json::kinds::optional(json::kinds::text_list())),
         records::field("permissions", &RuoYiUserInfo::permissions, json::kinds::optional(json::kinds::text_list()))});
    return schema;
}

namespace {

/// Throws Custom when a token of the login reply is longer than a request could carry.
void refuse_oversized_token(std::string_view name, const std::string& value) {
    // A token of exactly kMaxTokenBytes still passes; one byte more throws.
    if (value.size() <= kMaxTokenBytes) return;
    throw AppError::custom("登录失败: 服务端返回的 " + std::string(name) + " 有 " + std::to_string(value.size()) +
                           " 字节, 超过了 " + std::to_string(kMaxTokenBytes) + " 字节的上限");
}

}  // namespace

// ---- registration ---------------------------------------------------------------------------

std::string send_email_code(ServiceContext& ctx, const std::string& email) {
    ServiceRequest request;
    // No method is set here, and the e-mail goes in the query string rather than in a body.
    request.url = join_url(normalize_base_url(base_url(ctx.env())), "/auth/emailCode");
    request.query = {{"email", email}};
    request.broken_body = BrokenBody::Empty;
    // A failing HTTP status throws with a cut body; only a successful body reaches the envelope
    // check.
    const std::string body = success_body(exchange(ctx, request), ErrorBody::Cut, "发送邮箱验证码失败 ");
    // A reply that is no envelope at all is taken as sent: the service mails the code anyway.
    if (auto envelope = try_parse_ruoyi_value_response(body); envelope && envelope->code != 200)
        throw AppError::custom(envelope->msg ? *envelope->msg : "发送邮箱验证码失败");
    return "验证码已发送，请注意查收邮件";
}

// Keys are inserted in the order authType, userType, email, emailCode, password, and dumped in
// that order.
std::string email_register_request_json(const std::string& email, const std::string& email_code,
                                        const std::string& password) {
    json::Ordered body = json::Ordered::object();
    body["authType"] = "email";
    body["userType"] = "pc_user";
    body["email"] = email;
    body["emailCode"] = email_code;
    body["password"] = password;
    return json::dump(body);
}

std::string email_register(ServiceContext& ctx, const std::string& email, const std::string& email_code,
                           const std::string& password) {
    const std::string url = join_url(normalize_base_url(base_url(ctx.env())), "/auth/userRegister");
    ServiceRequest request = encrypted_post(ctx, url, email_register_request_json(email, email_code, password));
    request.broken_body = BrokenBody::Empty;
    // Error statuses throw here; a 2xx body must then be a RuoYi envelope.
    const std::string body = body_unless_error_status(exchange(ctx, request), url);
    const auto envelope = try_parse_ruoyi_value_response(body);
    // Anything but an envelope with code 200 is a failure, and the service's msg is preferred as
    // its text.
    if (!envelope) throw AppError::custom("注册响应解析失败: " + cut_text(body, kErrorBodyBytes));
    if (envelope->code == 200) return envelope->msg ? *envelope->msg : "注册成功";
    throw AppError::custom(envelope->msg ? *envelope->msg : "注册失败");
}

// ---- login and the stored account -----------------------------------------------------------

const RecordSchema<MusicLoginInput>& schema_of(records::Tag<MusicLoginInput>) {
    static const RecordSchema<MusicLoginInput> schema(
        "MusicLoginInput", {records::field("email", &MusicLoginInput::email, json::kinds::text()),
                            records::field("password", &MusicLoginInput::password, json::kinds::text())});
    return schema;
}

const json::Record<MusicLoginInput>& music_login_input_record() {
    return records::schema_for<MusicLoginInput>().reader();
}

const json::Record<MusicAuthToken>& music_auth_token_record() {
    // The schema stays local to this function; callers get only its reader.
    static const RecordSchema<MusicAuthToken> schema(
        "MusicAuthToken",
        {records::field("access_token", &MusicAuthToken::access_token, json::kinds::text()),
         records::field("refresh_token", &MusicAuthToken::refresh_token, json::kinds::optional_text()),
         records::field("expire_in", &MusicAuthToken::expire_in, json::kinds::optional_i64()),
         records::field("refresh_expire_in", &MusicAuthToken::refresh_expire_in, json::kinds::optional_i64()),
         records::field("scope", &MusicAuthToken::scope, json::kinds::optional_text())});
    return schema.reader();
}

std::int64_t expiry_from(std::int64_t now, std::int64_t expire_in) noexcept {
    // For example, now = 1000 with expire_in = -5 gives 1000, and now near INT64_MAX with a large
    // expire_in gives INT64_MAX rather than wrapping.
    const std::int64_t seconds = expire_in < 0 ? 0 : expire_in;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(now, seconds, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

// Rejects empty text, a lone sign, any non-digit and any value outside int64: "12" reads as 12,
// "-9223372036854775808" reads, "9223372036854775808" does not.
std::optional<std::int64_t> parse_expiry(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    // At most one leading sign is accepted.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulated negatively so that the signed minimum reads too.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        // Each digit is subtracted, so value stays at or below zero and "12" ends as -12.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (negative) return value;
    // The magnitude 9223372036854775808 has no positive int64, so without a minus sign it is
    // refused.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

std::string email_login_request_json(const std::string& trimmed_email, const std::string& password) {
    json::Ordered body = json::Ordered::object();
    body["authType"] = "email";
    body["email"] = trimmed_email;
    body["password"] = password;
    return json::dump(body);
}

MusicAccountState login_music_account(ServiceContext& ctx, const MusicLoginInput& input) {
    // The trimmed address is both sent and stored as the user name.
    const std::string email(text::trim(input.email));
    if (email.empty()) throw AppError::invalid_input("email cannot be empty");
    // The check only requires an '@' and a '.' somewhere in the address.
    if (email.find('@') == std::string::npos || email.find('.') == std::string::npos)
        throw AppError::invalid_input("invalid email format");
    // The password is neither trimmed nor changed.
    if (input.password.empty()) throw AppError::invalid_input("password cannot be empty");

    const std::string url = service_url(ctx, "/auth/userLogin");
    ServiceRequest request = encrypted_post(ctx, url, email_login_request_json(email, input.password));
    request.broken_body = BrokenBody::Keep;
    const std::string body = body_unless_error_status(exchange(ctx, request), url);
    // The envelope's data must decode as a MusicAuthToken; decode_error turns a mismatch into the
    // thrown error.
    MusicAuthToken token = ruoyi_data(body, music_auth_token_record().kind(), decode_error);
    // A token that no request could carry would be stored only to make every later call fail.
    refuse_oversized_token("access_token", token.access_token);
    if (token.refresh_token) refuse_oversized_token("refresh_token", *token.refresh_token);

    db::DbState& state = ctx.state();
    // Nothing is written until both tokens passed their size check. A reply without refresh_token,
    // scope or expire_in leaves the stored value of that key as it was.
    db::upsert_config_value(state, kAccountUserName, email);
    db::upsert_config_value(state, kAccessToken, token.access_token);
    if (token.refresh_token) db::upsert_config_value(state, kRefreshToken, *token.refresh_token);
    if (token.scope) db::upsert_config_value(state, kAccountScope, *token.scope);
    // The expiry is stored as decimal text of Unix seconds, the form parse_expiry reads back.
    if (token.expire_in)
        db::upsert_config_value(state, kAccountExpireAt,
                                std::to_string(expiry_from(ctx.env().unix_now(), *token.expire_in)));
    // The returned state is read back from the table, so it shows exactly what was stored.
    return read_music_account_state(state, ctx.env().unix_now());
}

MusicAccountState logout_music_account(ServiceContext& ctx) {
    db::DbState& state = ctx.state();
    // The token is read before the keys are deleted, since the request after the answer needs it.
    const std::optional<std::string> token = db::get_config_value(state, kAccessToken);
    std::optional<ServiceRequest> request;
    if (token) {
        // Built before anything is deleted: without a client there is no logout at all.
        request.emplace();
        request->method = "POST";
        request->url = service_url(ctx, "/auth/userLogout");
        request->authorization = "Bearer " + *token;
        request->broken_body = BrokenBody::Keep;
    }
    // Each account key is soft-deleted and the result is ignored, so a key that was already gone
    // does not stop the logout.
    for (std::string_view key : kAccountKeys) (void)db::soft_delete_config_value(state, key);
    // Read after the deletion, so the reply describes the account as it now stands locally.
    MusicAccountState account = read_music_account_state(state, ctx.env().unix_now());
    // The service forgetting the token is a courtesy, and nothing it answers changes the local
    // account: the user is signed out here at once, whether the service is slow, gone or quick,
    // and the service is told after the answer (with the token as it was, now deleted here).
    if (request)
        ctx.after_answer([&ctx, request = std::move(*request)] {
            try {
                (void)exchange(ctx, request);
            } catch (const AppError&) {}
        });
    return account;
}

// Each field comes from its own settings key, and a missing key leaves that field empty.
MusicAccountState read_music_account_state(db::DbState& state, std::int64_t now) {
    MusicAccountState account;
    account.access_token = db::get_config_value(state, kAccessToken);
    const auto expiry_text = db::get_config_value(state, kAccountExpireAt);
    account.user_name = db::get_config_value(state, kAccountUserName);
    account.scope = db::get_config_value(state, kAccountScope);
    // An expiry that does not parse counts as none, which leaves a stored token logged in.
    if (expiry_text) account.expire_at = parse_expiry(*expiry_text);
    // For example, expire_at = 1000 is logged in at now = 999 and not at now = 1000; a missing
    // token is never logged in.
    account.logged_in = account.access_token.has_value() && (!account.expire_at || now < *account.expire_at);
    return account;
}

const RecordSchema<MusicAccountState>& schema_of(records::Tag<MusicAccountState>) {
    namespace k = json::kinds;
    // loggedIn is always present, and the other keys are optional.
    static const RecordSchema<MusicAccountState> schema(
        "MusicAccountState", {records::field("loggedIn", &MusicAccountState::logged_in, k::boolean()),
                              records::field("userName", &MusicAccountState::user_name, k::optional_text()),
                              records::field("accessToken", &MusicAccountState::access_token, k::optional_text()),
                              records::field("expireAt", &MusicAccountState::expire_at, k::optional_i64()),
                              records::field("scope", &MusicAccountState::scope, k::optional_text())});
    return schema;
}

// ---- profile --------------------------------------------------------------------------------

const json::Record<RuoYiUserInfo>& ruoyi_user_info_record() { return records::schema_for<RuoYiUserInfo>().reader(); }

RuoYiUserInfo get_music_user_info(ServiceContext& ctx) {
    // The GET goes through the retrying helper; parse failures become a Custom error with the JSON
    // error's text.
    const std::string body = get_with_retry(ctx, "/system/user/getUserInfo");
    return ruoyi_data(body, ruoyi_user_info_record().kind(), [](const json::Error& e) {
        return AppError::custom(std::string("解析用户信息失败: ") + e.what());
    });
}

}  // namespace quillora::services
