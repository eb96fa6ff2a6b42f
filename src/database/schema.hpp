#pragma once
// Opening app.db and bringing its schema to the newest version.

#include <cstdint>
#include <functional>
#include <string>

#include "database/sqlite.hpp"

namespace quillora::db {

inline constexpr std::int32_t kSchemaVersion = 4;

/// Opens the database with the WAL journal and a 5000 ms busy time-out. Throws AppError::Database.
Connection open_database(const std::string& path);

[[nodiscard]] std::int32_t read_user_version(Connection& conn);
void write_user_version(Connection& conn, std::int32_t version);

/// Migrates step by step to kSchemaVersion. Each step runs in one transaction with its version
/// write, so an interrupted step leaves the database at the previous version, ready to run the
/// step again. `log` receives the info lines. Throws AppError.
void migrate(Connection& conn, const std::function<void(const std::string&)>& log = {});

}  // namespace quillora::db
