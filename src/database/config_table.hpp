#pragma once
// The settings table app_config: live rows have deleted_at NULL; deleting is soft.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"
#include "database/db_state.hpp"

namespace quillora::db {

struct AppConfig {
    std::string key;
    std::string value;
};
/// A setting as get_all_config lists it: {"key", "value"}.
[[nodiscard]] const RecordSchema<AppConfig>& schema_of(records::Tag<AppConfig>);

/// The two settings that hold credentials: stored protected, never listed.
[[nodiscard]] bool is_credential_key(std::string_view key) noexcept;

/// The key's live value, or none. A failure after the statement is prepared counts as none.
/// Throws AppError for a poisoned lock or a statement that cannot be prepared.
[[nodiscard]] std::optional<std::string> get_config_value(DbState& state, std::string_view key);
/// Creates the row, or updates it and makes it live again. Throws AppError::Database.
void upsert_config_value(DbState& state, std::string_view key, std::string_view value);
/// Marks the live row deleted; false when there was none. Throws AppError::Database.
bool soft_delete_config_value(DbState& state, std::string_view key);
/// All live settings but the credential keys, ascending by key. Throws AppError::Database.
[[nodiscard]] std::vector<AppConfig> list_config(DbState& state);

}  // namespace quillora::db
