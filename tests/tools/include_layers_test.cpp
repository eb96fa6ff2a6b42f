/*
 * Checks the include-layer rule at three levels: include_refusal against a table of path pairs,
 * faults_in on a text with tricky include lines, and faults_below on a small folder tree written
 * to disk. Each table row runs as its own named test, and refusals are matched by a fragment of
 * their wording, not the whole message.
 */
#include "include_layers/include_layers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace il = quillora::include_layers;

namespace {

// Its name becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P, so it
// must be a valid identifier and unique.
struct IncludeCase {
    const char* name;
    const char* from;
    const char* included;
    const char* refusal;  ///< a part of the refusal's text; nullptr when the include is allowed
};

class Include : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(Include, KeepsToTheLayersOrder) {
    const IncludeCase& c = GetParam();
    const std::optional<std::string> why = il::include_refusal(c.from, c.included);
    if (c.refusal == nullptr) {
        EXPECT_EQ(why, std::nullopt);
    } else {
        // ASSERT stops the test here so that *why is never read from an empty optional.
        ASSERT_TRUE(why.has_value());
        // Only a fragment is required, so the advice that follows it in the message can change
        // without breaking the table.
        EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
    }
}

// Edge rows: platform/plugins is found by its top folder; hosts/httpd is no layer because
// hosts/http must be followed by a slash; browser and desktop share height 8, so either one
// including the other is refused even though neither sits above.
const IncludeCase kIncludeCases[] = {
    {"own_layer", "services/account.cpp", "services/service_request.hpp", nullptr},
    {"own_layer_in_a_sub_folder", "platform/plugins/store_plugin.cpp", "platform/plugin.hpp", nullptr},
    {"layer_below", "services/account.cpp", "database/db_state.hpp", nullptr},
    {"os_from_the_database", "database/schema.cpp", "os/paths.hpp", nullptr},
    {"core_from_the_hosts", "hosts/desktop/main.cpp", "core/text.hpp", nullptr},
    {"the_shared_server_from_a_host", "hosts/desktop/loopback_server.hpp", "hosts/http/http_server.hpp", nullptr},
    {"the_assembly_from_a_host", "hosts/browser/browser_host.hpp", "app/application.hpp", nullptr},
    {"os_from_core", "core/text.cpp", "os/paths.hpp", "'core' sits below 'os'"},
    {"services_from_the_database", "database/track_table.cpp", "services/context.hpp",
     "'database' sits below 'services'"},
    {"commands_from_services", "services/library_scan.cpp", "commands/dispatcher.hpp",
     "'services' sits below 'commands'"},
    {"platform_from_commands", "commands/rows.hpp", "platform/plugin.hpp", "'commands' sits below 'platform'"},
    {"the_assembly_from_platform", "platform/ipc_router.cpp", "app/application.hpp", "'platform' sits below 'app'"},
    {"a_host_from_the_assembly", "app/application.cpp", "hosts/http/http_server.hpp", "'app' sits below 'hosts/http'"},
    {"a_host_from_the_shared_server", "hosts/http/local_file.cpp", "hosts/desktop/schemes.hpp",
     "'hosts/http' sits below 'hosts/desktop'"},
    {"desktop_from_browser", "hosts/browser/main.cpp", "hosts/desktop/tray.hpp", "stand side by side"},
    {"browser_from_desktop", "hosts/desktop/main.cpp", "hosts/browser/browser_host.hpp", "stand side by side"},
    {"a_header_named_without_its_layer", "services/account.cpp", "account.hpp", "'account.hpp' names no layer"},
    {"a_header_of_the_tests", "services/account.cpp", "support/build_paths.hpp", "names no layer"},
    {"a_folder_that_starts_like_a_layer", "services/account.cpp", "hosts/httpd/server.hpp", "names no layer"},
    {"a_file_outside_every_layer", "main.cpp", "core/text.hpp", "'main.cpp' lies in no layer"},
};

INSTANTIATE_TEST_SUITE_P(Table, Include, ::testing::ValuesIn(kIncludeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IncludeLines, FindsQuotedIncludesWithTheirLines) {
    const char* text =
        "// A file. #include \"app/application.hpp\" in a comment is no include.\n"
        "#include <string>\n"
        "#include \"core/text.hpp\"\n"
        "  #  include \"app/application.hpp\"  // with blanks around the hash\n"
        "#include \"hosts/desktop/tray.hpp\"\n";
    const auto faults = il::faults_in("database/schema.cpp", text);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].file, "database/schema.cpp");
    EXPECT_EQ(faults[0].line, 4);
    EXPECT_EQ(faults[0].included, "app/application.hpp");
    EXPECT_EQ(faults[1].line, 5);
    EXPECT_EQ(faults[1].included, "hosts/desktop/tray.hpp");
}

TEST(IncludeTree, ReadsTheSourcesOfEveryFolderAndNothingElse) {
    // Stale files left by an earlier run are cleared first so they cannot add faults.
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "include_layers_tree";
    std::filesystem::remove_all(root);
    const auto write = [&root](const std::string& path, const std::string& text) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("core/text.hpp", "#pragma once\n");
    write("core/identity.hpp.in", "#include \"services/account.hpp\"\n");
    write("services/account.cpp", "#include \"core/text.hpp\"\n#include \"commands/rows.hpp\"\n");
    write("services/records/song_records.cpp", "\n\n#include \"platform/plugin.hpp\"\n");
    // README.md is not a source by its extension, so the app include in it yields no fault.
    write("services/README.md", "#include \"app/application.hpp\"\n");
    const auto faults = il::faults_below(root);
    // The tree is removed before the assertions because a failing ASSERT returns from the test
    // early.
    std::filesystem::remove_all(root);

    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].file, "core/identity.hpp.in");
    EXPECT_EQ(faults[1].file, "services/account.cpp");
    EXPECT_EQ(faults[1].line, 2);
    EXPECT_EQ(faults[2].file, "services/records/song_records.cpp");
    EXPECT_EQ(faults[2].line, 3);
    EXPECT_EQ(faults[2].included, "platform/plugin.hpp");
}

}  // namespace
