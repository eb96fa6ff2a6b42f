/*
 * Puts page-facing checks on the config table. Reads and soft deletes turn an absent key into
 * NotFound, both with the same message text. Writes refuse only an empty key, so keys that are
 * blank or padded with spaces are stored as given.
 */
#include "services/settings.hpp"

#include "core/app_error.hpp"
#include "database/config_table.hpp"

namespace quillora::services {

namespace {
std::string missing_key(const std::string& key) { return "配置项 '" + key + "' 不存在"; }
}  // namespace

std::string get_setting(db::DbState& state, const std::string& key) {
    auto value = db::get_config_value(state, key);
    if (!value) throw AppError::not_found(missing_key(key));
    return *value;
}

void set_setting(db::DbState& state, const std::string& key, std::string_view value) {
    if (key.empty()) throw AppError::invalid_input("配置键不能为空");
    db::upsert_config_value(state, key, value);
}

void delete_setting(db::DbState& state, const std::string& key) {
    if (!db::soft_delete_config_value(state, key)) throw AppError::not_found(missing_key(key));
}

}  // namespace quillora::services
