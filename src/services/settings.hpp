#pragma once
// The page's settings: one value by key, set and deleted, with the messages the page shows when a
// key is missing or empty.

#include <string>
#include <string_view>

#include "database/db_state.hpp"

namespace quillora::services {

/// The key's live value. Throws AppError::NotFound when there is none.
[[nodiscard]] std::string get_setting(db::DbState& state, const std::string& key);
/// Creates or replaces the value. Throws AppError::InvalidInput for an empty key.
void set_setting(db::DbState& state, const std::string& key, std::string_view value);
/// Deletes the live value. Throws AppError::NotFound when there is none.
void delete_setting(db::DbState& state, const std::string& key);

}  // namespace quillora::services
