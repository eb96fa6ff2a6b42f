/*
 * Runs the config commands through TestApp as the page would and compares reply bodies byte for
 * byte. It covers a fresh database's defaults, the set/get/delete round trip, which keys are
 * accepted, and the INTERNAL answer once the database lock is poisoned.
 */
#include <gtest/gtest.h>

#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

TEST(ConfigCommands, FreshDatabaseListsTheDefaultsByBytes) {
    TestApp t;
    // The listing is sorted by key bytes, so "Theme" comes first: 'T' (0x54) sorts before every
    // lower-case letter.
    EXPECT_EQ(
        t.ok("get_all_config").dump(),
        R"([{"key":"language","value":"zh-CN"},{"key":"sidebar_collapsed","value":"false"},{"key":"theme","value":"light"}])");
    t.ok("set_config", {{"key", "Theme"}, {"value", "x"}});
    EXPECT_EQ(t.ok("get_all_config")[0]["key"], "Theme");
}

TEST(ConfigCommands, SetGetDeleteRoundTrip) {
    TestApp t;
    EXPECT_TRUE(t.ok("set_config", {{"key", "download_dir"}, {"value", "/music"}}).is_null());
    EXPECT_EQ(t.ok("get_config", {{"key", "download_dir"}}), "/music");
    EXPECT_TRUE(t.ok("delete_config", {{"key", "download_dir"}}).is_null());
    // Once the value is deleted, get and delete both answer this same NOT_FOUND body, and the key
    // disappears from the listing.
    const std::string missing = R"({"code":"NOT_FOUND","message":"未找到: 配置项 'download_dir' 不存在"})";
    EXPECT_EQ(t.call("get_config", {{"key", "download_dir"}}).body, missing);
    EXPECT_EQ(t.call("delete_config", {{"key", "download_dir"}}).body, missing);
    for (const auto& row : t.ok("get_all_config")) EXPECT_NE(row["key"], "download_dir");
}

TEST(ConfigCommands, EmptyValueAndBlankKeyAreValidButAnEmptyKeyIsNot) {
    TestApp t;
    t.ok("set_config", {{"key", "local_music_dir"}, {"value", ""}});
    EXPECT_EQ(t.ok("get_config", {{"key", "local_music_dir"}}), "");
    t.ok("set_config", {{"key", " "}, {"value", "v"}});
    EXPECT_EQ(t.ok("get_config", {{"key", " "}}), "v");
    EXPECT_EQ(t.call("set_config", {{"key", ""}, {"value", "v"}}).body,
              R"({"code":"INVALID_INPUT","message":"参数无效: 配置键不能为空"})");
}

TEST(ConfigCommands, PoisonedLockReachesThePageAsInternal) {
    TestApp t;
    // A callback that throws inside with() poisons the lock. Every later command then answers
    // INTERNAL with this fixed text.
    EXPECT_THROW(t.state->with([](db::Connection&) -> int { throw std::logic_error("crash"); }), std::logic_error);
    EXPECT_EQ(t.call("get_all_config").body,
              R"({"code":"INTERNAL","message":"poisoned lock: another task failed inside"})");
}
