/*
 * Keeps app settings as key/value rows in app_config. Deleting a setting sets deleted_at, and a
 * later write revives the row. Values under credential keys go through the state's
 * SecretProtector: they are protected on write and opened on read, and list_config leaves them
 * out. With no protector, they are stored and returned as given.
 */
#include "database/config_table.hpp"

#include "database/setting_keys.hpp"

namespace quillora::db {

const RecordSchema<AppConfig>& schema_of(records::Tag<AppConfig>) {
    static const RecordSchema<AppConfig> schema("AppConfig",
                                                {records::field("key", &AppConfig::key, json::kinds::text()),
                                                 records::field("value", &AppConfig::value, json::kinds::text())});
    return schema;
}

bool is_credential_key(std::string_view key) noexcept { return keys::is_credential(key); }

std::optional<std::string> get_config_value(DbState& state, std::string_view key) {
    std::optional<std::string> stored = state.with([&](Connection& conn) -> std::optional<std::string> {
        Statement stmt(conn, "SELECT value FROM app_config WHERE key = ?1 AND deleted_at IS NULL");
        // Failures while binding or stepping read as no value; the statement's construction lies
        // outside this guard.
        try {
            stmt.bind(1, key);
            if (!stmt.step()) return std::nullopt;
            return stmt.text(0);
        } catch (const AppError&) {
            return std::nullopt;
        }
    });
    if (!stored || !is_credential_key(key)) return stored;
    // Gives none when a protected value cannot be opened.
    if (const SecretProtector* protector = state.protector()) return protector->unprotect(*stored);
    return stored;
}

void upsert_config_value(DbState& state, std::string_view key, std::string_view value) {
    std::string stored(value);
    if (is_credential_key(key)) {
        if (const SecretProtector* protector = state.protector()) stored = protector->protect(value);
    }
    state.with([&](Connection& conn) {
        // An existing key, live or deleted, is overwritten and undeleted by clearing deleted_at.
        Statement stmt(conn,
                       "INSERT INTO app_config (key, value, updated_at) VALUES (?1, ?2, datetime('now', 'localtime')) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, "
                       "deleted_at = NULL");
        stmt.bind(1, key).bind(2, std::string_view(stored));
        stmt.run();
    });
}

bool soft_delete_config_value(DbState& state, std::string_view key) {
    return state.with([&](Connection& conn) {
        Statement stmt(
            conn,
            "UPDATE app_config SET deleted_at = datetime('now', 'localtime') WHERE key = ?1 AND deleted_at IS NULL");
        stmt.bind(1, key);
        stmt.run();
        // True only when a live row was just marked; an unknown or already deleted key gives
        // false.
        return conn.changes() > 0;
    });
}

std::vector<AppConfig> list_config(DbState& state) {
    return state.with([&](Connection& conn) {
        Statement stmt(conn, "SELECT key, value FROM app_config WHERE deleted_at IS NULL ORDER BY key");
        std::vector<AppConfig> out;
        while (stmt.step()) {
            AppConfig row{stmt.text(0), stmt.text(1)};
            // Credential rows are skipped, so their stored forms never leave through this list.
            if (!is_credential_key(row.key)) out.push_back(std::move(row));
        }
        return out;
    });
}

}  // namespace quillora::db
