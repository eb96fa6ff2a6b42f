// The four settings commands over app_config.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "database/config_table.hpp"

namespace quillora::commands {

namespace {

std::string missing_key(const std::string& key) { return "配置项 '" + key + "' 不存在"; }

std::vector<db::AppConfig> get_all_config(CommandContext& ctx) { return db::list_config(ctx.state()); }

struct ConfigKeyInput {
    std::string key;
};

struct SetConfigInput {
    std::string key;
    std::string value;
};

std::string get_config(CommandContext& ctx, const ConfigKeyInput& in) {
    const std::string& key = in.key;
    auto value = db::get_config_value(ctx.state(), key);
    if (!value) throw AppError::not_found(missing_key(key));
    return *value;
}

void set_config(CommandContext& ctx, const SetConfigInput& in) {
    const std::string& key = in.key;
    if (key.empty()) throw AppError::invalid_input("配置键不能为空");
    db::upsert_config_value(ctx.state(), key, in.value);
}

void delete_config(CommandContext& ctx, const ConfigKeyInput& in) {
    const std::string& key = in.key;
    if (!db::soft_delete_config_value(ctx.state(), key)) throw AppError::not_found(missing_key(key));
}

}  // namespace

void add_config_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("get_all_config", RunMode::Sync, true, get_all_config));
    rows.push_back(command("get_config", RunMode::Sync, true, {arg::text("key", &ConfigKeyInput::key)}, get_config));
    rows.push_back(command("set_config", RunMode::Sync, true,
                           {arg::text("key", &SetConfigInput::key), arg::text("value", &SetConfigInput::value)},
                           set_config));
    rows.push_back(
        command("delete_config", RunMode::Sync, true, {arg::text("key", &ConfigKeyInput::key)}, delete_config));
}

}  // namespace quillora::commands
