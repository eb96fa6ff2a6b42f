// The account commands of the online music service: registration, login, logout, the stored
// account and the user's profile.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/account.hpp"

namespace quillora::commands {

namespace {

// Each field of these argument records is filled by an arg:: spec that names its JSON key. That is
// how the page's camelCase keys, such as emailCode, reach the snake_case fields.
struct SendEmailCodeInput {
    std::string email;
};

struct EmailRegisterInput {
    std::string email;
    std::string email_code;
    std::string password;
};

// The bodies only forward to the account service. Any exception they throw is caught by the
// dispatcher and answered as an error reply.
std::string send_email_code(CommandContext& ctx, const SendEmailCodeInput& in) {
    return services::send_email_code(ctx, in.email);
}

std::string email_register(CommandContext& ctx, const EmailRegisterInput& in) {
    return services::email_register(ctx, in.email, in.email_code, in.password);
}

services::MusicAccountState login_music_account(CommandContext& ctx, const services::MusicLoginInput& in) {
    return services::login_music_account(ctx, in);
}

services::MusicAccountState logout_music_account(CommandContext& ctx) { return services::logout_music_account(ctx); }

// Reads the stored account from the shared database state and passes the environment's current
// Unix time to the reader. It is the only synchronous row in this file.
services::MusicAccountState get_music_account_state(CommandContext& ctx) {
    return services::read_music_account_state(ctx.state(), ctx.env().unix_now());
}

services::RuoYiUserInfo get_music_user_info(CommandContext& ctx) { return services::get_music_user_info(ctx); }

}  // namespace

void add_account_commands(std::vector<CommandRow>& rows) {
    // Each row here passes true as its third argument, so the dispatcher fetches the shared
    // database state first. If no state has been registered yet, the call is refused.
    rows.push_back(command("send_email_code", RunMode::Async, true, {arg::text("email", &SendEmailCodeInput::email)},
                           send_email_code));
    rows.push_back(command(
        "email_register", RunMode::Async, true,
        {arg::text("email", &EmailRegisterInput::email), arg::text("emailCode", &EmailRegisterInput::email_code),
         arg::text("password", &EmailRegisterInput::password)},
        email_register));
    // Login takes the whole argument object under the key input, read against the login record's
    // schema, instead of one key per field.
    rows.push_back(command("login_music_account", RunMode::Async, true,
                           {arg::whole("input", records::schema_for<services::MusicLoginInput>())},
                           login_music_account));
    rows.push_back(command("logout_music_account", RunMode::Async, true, logout_music_account));
    // Sync rows run in request order, either on the caller or, once the lane exists, on the
    // dispatcher's single lane. The async rows go to the service pool.
    rows.push_back(command("get_music_account_state", RunMode::Sync, true, get_music_account_state));
    rows.push_back(command("get_music_user_info", RunMode::Async, true, get_music_user_info));
}

}  // namespace quillora::commands
