// The four settings commands over app_config.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "database/config_table.hpp"
#include "services/settings.hpp"

namespace quillora::commands {

namespace {

// get_config and delete_config share this record because each needs only the key.
struct ConfigKeyInput {
    std::string key;
};

struct SetConfigInput {
    std::string key;
    std::string value;
};

// Reads the config table directly, while the other three bodies go through the settings service.
std::vector<db::AppConfig> get_all_config(CommandContext& ctx) { return db::list_config(ctx.state()); }

std::string get_config(CommandContext& ctx, const ConfigKeyInput& in) {
    return services::get_setting(ctx.state(), in.key);
}

// The key and value are passed to the settings service as they arrive, with no check here.
void set_config(CommandContext& ctx, const SetConfigInput& in) { services::set_setting(ctx.state(), in.key, in.value); }

void delete_config(CommandContext& ctx, const ConfigKeyInput& in) { services::delete_setting(ctx.state(), in.key); }

}  // namespace

void add_config_commands(std::vector<CommandRow>& rows) {
    // All four rows are synchronous. The dispatcher runs sync rows one at a time in request order,
    // so a set followed by a get from the page is answered in that order.
    rows.push_back(command("get_all_config", RunMode::Sync, true, get_all_config));
    rows.push_back(command("get_config", RunMode::Sync, true, {arg::text("key", &ConfigKeyInput::key)}, get_config));
    rows.push_back(command("set_config", RunMode::Sync, true,
                           {arg::text("key", &SetConfigInput::key), arg::text("value", &SetConfigInput::value)},
                           set_config));
    rows.push_back(
        command("delete_config", RunMode::Sync, true, {arg::text("key", &ConfigKeyInput::key)}, delete_config));
}

}  // namespace quillora::commands
