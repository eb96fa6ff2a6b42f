/*
 * Tests the config table helpers on TestApp's database: upsert, soft delete, get and list, and the
 * protected storage of credential keys. The raw rows are read directly through state->with to
 * check what is on disk.
 */
#include <gtest/gtest.h>

#include "database/config_table.hpp"
#include "os/key_file_protector.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using quillora::testing_support::TempDir;
using quillora::testing_support::TestApp;

TEST(ConfigTable, SoftDeleteAndRevive) {
    TestApp t;
    db::upsert_config_value(*t.state, "download_dir", "/music");
    // with runs the lambda on the connection held by the state and returns what the lambda
    // returns.
    const auto created = t.state->with([](db::Connection& c) {
        db::Statement s(c, "SELECT created_at FROM app_config WHERE key = 'download_dir'");
        s.step();
        return s.text(0);
    });
    EXPECT_TRUE(db::soft_delete_config_value(*t.state, "download_dir"));
    // A second soft delete finds no live row and returns false.
    EXPECT_FALSE(db::soft_delete_config_value(*t.state, "download_dir"));
    EXPECT_FALSE(db::get_config_value(*t.state, "download_dir"));
    // Upserting a soft-deleted key revives it: the value changes, created_at is kept and
    // deleted_at is cleared.
    db::upsert_config_value(*t.state, "download_dir", "/other");
    EXPECT_EQ(db::get_config_value(*t.state, "download_dir"), "/other");
    t.state->with([&](db::Connection& c) {
        db::Statement s(c, "SELECT created_at, deleted_at FROM app_config WHERE key = 'download_dir'");
        s.step();
        EXPECT_EQ(s.text(0), created);
        EXPECT_EQ(s.type(1), db::ColumnType::Null);
    });
}

TEST(ConfigTable, CredentialsAreStoredProtectedAndNeverListed) {
    TempDir keys;
    // The protector keeps its key file in a separate temporary folder and is given to TestApp.
    auto protector = std::make_shared<os::KeyFileProtector>(keys.path() / "credential.key");
    TestApp t(protector);
    db::upsert_config_value(*t.state, "music_account_access_token", "secret-token");
    db::upsert_config_value(*t.state, "music_account_user_name", "ada");
    const std::string stored = t.state->with([](db::Connection& c) {
        db::Statement s(c, "SELECT value FROM app_config WHERE key = 'music_account_access_token'");
        s.step();
        return s.text(0);
    });
    // The stored text must not contain the plain secret.
    EXPECT_EQ(stored.find("secret-token"), std::string::npos);
    EXPECT_EQ(db::get_config_value(*t.state, "music_account_access_token"), "secret-token");
    // list_config must never return a credential key.
    for (const auto& row : db::list_config(*t.state)) EXPECT_FALSE(db::is_credential_key(row.key)) << row.key;

    // A plain value written by an earlier version is still served.
    t.state->with([](db::Connection& c) {
        // The raw row is overwritten with unprotected text to show it is still read back as
        // stored.
        c.execute_batch("UPDATE app_config SET value = 'plain' WHERE key = 'music_account_access_token'");
    });
    EXPECT_EQ(db::get_config_value(*t.state, "music_account_access_token"), "plain");
}
