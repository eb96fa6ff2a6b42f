/*
 * Checks the per-window permissions for plugin commands: single keys in the form
 * plugin:area|command for the main and desktop-lyrics windows, malformed keys and unknown windows,
 * and the resolved grant table as a whole against the same decisions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/permissions.hpp"

using namespace quillora;

namespace {

// One key asked for by one window, with the expected decision.
struct AclCase {
    const char* window;
    const char* key;
    bool allowed;
};

class WindowPermissionsTest : public testing::TestWithParam<AclCase> {};

TEST_P(WindowPermissionsTest, DecidesTheKey) {
    // A default-built WindowPermissions is used, so these cases pin its built-in grants.
    const platform::WindowPermissions acl;
    const AclCase& c = GetParam();
    EXPECT_EQ(acl.allows(c.window, c.key), c.allowed) << c.window << " " << c.key;
}

// The same command can be allowed to one window and refused to the other: start_dragging and close
// are granted to both, while show and set_always_on_top are granted only to desktop-lyrics.
INSTANTIATE_TEST_SUITE_P(
    Grants, WindowPermissionsTest,
    testing::Values(
        // What the main window's page relies on.
        AclCase{"main", "plugin:window|minimize", true}, AclCase{"main", "plugin:window|toggle_maximize", true},
        AclCase{"main", "plugin:window|close", true}, AclCase{"main", "plugin:window|start_dragging", true},
        AclCase{"main", "plugin:window|is_maximized", true}, AclCase{"main", "plugin:event|listen", true},
        AclCase{"main", "plugin:store|load", true}, AclCase{"main", "plugin:store|get", true},
        AclCase{"main", "plugin:store|set", true}, AclCase{"main", "plugin:store|save", true},
        AclCase{"main", "plugin:process|exit", true}, AclCase{"main", "plugin:process|restart", true},
        AclCase{"main", "plugin:updater|check", true}, AclCase{"main", "plugin:updater|download_and_install", true},
        AclCase{"main", "plugin:app|version", true}, AclCase{"main", "plugin:notification|notify", true},
        AclCase{"main", "plugin:global-shortcut|register", true},
        AclCase{"main", "plugin:global-shortcut|is_registered", true},
        AclCase{"main", "plugin:global-shortcut|unregister", true}, AclCase{"main", "plugin:dialog|open", true},
        AclCase{"main", "plugin:opener|open_url", true}, AclCase{"main", "plugin:resources|close", true},
        // Refused to the main window.
        AclCase{"main", "plugin:window|show", false}, AclCase{"main", "plugin:window|set_focus", false},
        AclCase{"main", "plugin:window|unminimize", false}, AclCase{"main", "plugin:window|center", false},
        AclCase{"main", "plugin:window|set_position", false}, AclCase{"main", "plugin:window|set_size", false},
        AclCase{"main", "plugin:window|set_title", false}, AclCase{"main", "plugin:window|set_always_on_top", false},
        AclCase{"main", "plugin:window|create", false}, AclCase{"main", "plugin:opener|open_path", false},
        AclCase{"main", "plugin:global-shortcut|register_all", false},
        AclCase{"main", "plugin:global-shortcut|unregister_all", false},
        // The desktop-lyrics window.
        AclCase{"desktop-lyrics", "plugin:window|show", true},
        AclCase{"desktop-lyrics", "plugin:window|set_always_on_top", true},
        AclCase{"desktop-lyrics", "plugin:window|start_dragging", true},
        AclCase{"desktop-lyrics", "plugin:window|close", true}, AclCase{"desktop-lyrics", "plugin:log|log", true},
        AclCase{"desktop-lyrics", "plugin:app|version", true},
        AclCase{"desktop-lyrics", "plugin:window|minimize", false},
        AclCase{"desktop-lyrics", "plugin:window|create", false}, AclCase{"desktop-lyrics", "plugin:store|load", false},
        AclCase{"desktop-lyrics", "plugin:dialog|open", false},
        AclCase{"desktop-lyrics", "plugin:notification|notify", false},
        AclCase{"desktop-lyrics", "plugin:opener|open_url", false},
        AclCase{"desktop-lyrics", "plugin:process|exit", false},
        AclCase{"desktop-lyrics", "plugin:updater|check", false},
        AclCase{"desktop-lyrics", "plugin:global-shortcut|register", false},
        // Malformed keys and unknown windows.
        AclCase{"other", "plugin:app|version", false}, AclCase{"", "plugin:app|version", false},
        AclCase{"main", "app|version", false}, AclCase{"main", "plugin:app", false},
        AclCase{"main", "plugin:app|version|x", false}, AclCase{"main", "plugin:|version", false},
        AclCase{"main", "plugin:App|version", false}, AclCase{"main", "get_system_info", false}));

// Compares the grant table with the ACL: each key appears once, each grant opens at least one
// window, and the ACL's answer for both windows equals the table entry.
TEST(WindowPermissions, GrantCountsPerWindow) {
    const platform::WindowPermissions acl;
    int main_count = 0, lyrics_count = 0;
    std::set<std::string> keys;
    for (const platform::Grant& g : platform::resolved_grants()) {
        // The key is built in the same form the ACL parses, so a table entry and the ACL check
        // refer to the same key.
        const std::string key = "plugin:" + std::string(g.area) + "|" + std::string(g.command);
        EXPECT_TRUE(keys.insert(key).second) << "listed twice: " << key;
        EXPECT_TRUE(g.main || g.desktop_lyrics) << key;
        EXPECT_EQ(acl.allows("main", key), g.main) << key;
        EXPECT_EQ(acl.allows("desktop-lyrics", key), g.desktop_lyrics) << key;
        // A true flag adds one and a false one adds nothing, so the sums count the grants per
        // window.
        main_count += g.main;
        lyrics_count += g.desktop_lyrics;
    }
    // The totals fix the size of the table, so adding or removing a grant for either window means
    // changing these numbers as well.
    EXPECT_EQ(main_count, 139);
    EXPECT_EQ(lyrics_count, 93);
}

}  // namespace
