#pragma once
// The account of the online music service: registration with an e-mail code, login and logout
// with the token kept in the settings table, the account state, and the user's profile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/context.hpp"
#include "services/http_client.hpp"
#include "core/record_schema.hpp"

namespace quillora::services {

// ---- registration ---------------------------------------------------------------------------

/// Asks the service to mail a code; "验证码已发送，请注意查收邮件" on success.
[[nodiscard]] std::string send_email_code(ServiceContext& ctx, const std::string& email);
/// Registers an account; the service's msg, or "注册成功" without one. Stores nothing.
[[nodiscard]] std::string email_register(ServiceContext& ctx, const std::string& email, const std::string& email_code,
                                         const std::string& password);
/// The registration body before encryption: compact JSON with the keys in the service's order.
[[nodiscard]] std::string email_register_request_json(const std::string& email, const std::string& email_code,
                                                      const std::string& password);

// ---- login and the stored account -----------------------------------------------------------

struct MusicLoginInput {
    std::string email;
    std::string password;
};
[[nodiscard]] const RecordSchema<MusicLoginInput>& schema_of(records::Tag<MusicLoginInput>);
[[nodiscard]] const json::Record<MusicLoginInput>& music_login_input_record();

struct MusicAuthToken {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> expire_in;
    std::optional<std::int64_t> refresh_expire_in;
    std::optional<std::string> scope;
};
[[nodiscard]] const json::Record<MusicAuthToken>& music_auth_token_record();

/// The longest token a login keeps: each is sent as "Bearer " and the token, which must fit
/// in a header value the client sends. A login whose tokens are longer stores nothing.
inline constexpr std::size_t kMaxTokenBytes = kMaxHeaderValueBytes - std::string_view("Bearer ").size();

struct MusicAccountState {
    bool logged_in = false;
    std::optional<std::string> user_name;
    std::optional<std::string> access_token;
    std::optional<std::int64_t> expire_at;
    std::optional<std::string> scope;
};

/// now + expire_in in Unix seconds: a negative expire_in counts as 0, an overflow saturates.
[[nodiscard]] std::int64_t expiry_from(std::int64_t now, std::int64_t expire_in) noexcept;
/// A stored expiry: an optional sign and decimal digits within the signed 64-bit range.
[[nodiscard]] std::optional<std::int64_t> parse_expiry(std::string_view text) noexcept;

/// Throws AppError: the input checks, the exchange's errors, and Custom when the service's
/// tokens are longer than kMaxTokenBytes.
[[nodiscard]] MusicAccountState login_music_account(ServiceContext& ctx, const MusicLoginInput& input);
[[nodiscard]] MusicAccountState logout_music_account(ServiceContext& ctx);
[[nodiscard]] MusicAccountState read_music_account_state(db::DbState& state, std::int64_t now);
/// Every key written, absent values as null.
[[nodiscard]] const RecordSchema<MusicAccountState>& schema_of(records::Tag<MusicAccountState>);
/// The login body before encryption.
[[nodiscard]] std::string email_login_request_json(const std::string& trimmed_email, const std::string& password);

// ---- profile --------------------------------------------------------------------------------

struct MusicUserInfo {
    std::int64_t user_id = 0;
    std::string user_name;
    std::optional<std::string> nick_name;
    std::optional<std::string> avatar;
};

struct RuoYiUserInfo {
    std::optional<MusicUserInfo> user;
    std::optional<std::vector<std::string>> roles;
    std::optional<std::vector<std::string>> permissions;
};
[[nodiscard]] const RecordSchema<MusicUserInfo>& schema_of(records::Tag<MusicUserInfo>);
/// Every key written, absent values as null.
[[nodiscard]] const RecordSchema<RuoYiUserInfo>& schema_of(records::Tag<RuoYiUserInfo>);
[[nodiscard]] const json::Record<RuoYiUserInfo>& ruoyi_user_info_record();

/// The profile, fetched anew through the retrying GET.
[[nodiscard]] RuoYiUserInfo get_music_user_info(ServiceContext& ctx);

}  // namespace quillora::services
