// The account commands of the online music service: registration, login, logout, the stored
// account and the user's profile.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/account.hpp"

namespace quillora::commands {

namespace {

struct SendEmailCodeInput {
    std::string email;
};

struct EmailRegisterInput {
    std::string email;
    std::string email_code;
    std::string password;
};

json::Ordered send_email_code(CommandContext& ctx, const SendEmailCodeInput& in) {
    return services::send_email_code(ctx, in.email);
}

json::Ordered email_register(CommandContext& ctx, const EmailRegisterInput& in) {
    return services::email_register(ctx, in.email, in.email_code, in.password);
}

json::Ordered login_music_account(CommandContext& ctx, const services::MusicLoginInput& in) {
    return services::serialize_music_account_state(services::login_music_account(ctx, in));
}

json::Ordered logout_music_account(CommandContext& ctx, const Args&) {
    return services::serialize_music_account_state(services::logout_music_account(ctx));
}

json::Ordered get_music_account_state(CommandContext& ctx, const Args&) {
    return services::serialize_music_account_state(
        services::read_music_account_state(ctx.state(), ctx.env().unix_now()));
}

json::Ordered get_music_user_info(CommandContext& ctx, const Args&) {
    return services::serialize_user_info(services::get_music_user_info(ctx));
}

}  // namespace

void add_account_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("send_email_code", RunMode::Async, true, {arg::text("email", &SendEmailCodeInput::email)},
                           send_email_code));
    rows.push_back(command(
        "email_register", RunMode::Async, true,
        {arg::text("email", &EmailRegisterInput::email), arg::text("emailCode", &EmailRegisterInput::email_code),
         arg::text("password", &EmailRegisterInput::password)},
        email_register));
    rows.push_back(command("login_music_account", RunMode::Async, true,
                           {arg::whole("input", services::music_login_input_record())}, login_music_account));
    rows.push_back({"logout_music_account", RunMode::Async, true, {}, logout_music_account});
    rows.push_back({"get_music_account_state", RunMode::Sync, true, {}, get_music_account_state});
    rows.push_back({"get_music_user_info", RunMode::Async, true, {}, get_music_user_info});
}

}  // namespace quillora::commands
