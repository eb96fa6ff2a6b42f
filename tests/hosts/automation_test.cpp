// The desktop program's test switches: they work only in a build with test hooks, and only when
// the run asks for them; this file is built twice, with and without the hooks.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/desktop/automation.hpp"

namespace {

#ifdef QUILLORA_TEST_HOOKS
constexpr bool kHooks = true;
#else
constexpr bool kHooks = false;
#endif

void set(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

struct Case {
    const char* name;
    std::optional<std::string> automation;
    std::optional<std::string> service;
    bool active_with_hooks;
    std::string url_with_hooks;
};

class TestSwitches : public testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        ::unsetenv("QUILLORA_AUTOMATION");
        ::unsetenv("QUILLORA_SERVICE_BASE_URL");
    }
};

TEST_P(TestSwitches, OnlyATestBuildHonoursThem) {
    const Case& c = GetParam();
    set("QUILLORA_AUTOMATION", c.automation);
    set("QUILLORA_SERVICE_BASE_URL", c.service);
    const std::string built_in = "http://127.0.0.1:5504";
    EXPECT_EQ(quillora::hosts::automation::active(), kHooks && c.active_with_hooks);
    EXPECT_EQ(quillora::hosts::automation::service_base_url(built_in), kHooks ? c.url_with_hooks : built_in);
}

INSTANTIATE_TEST_SUITE_P(
    All, TestSwitches,
    testing::Values(Case{"nothing_set", std::nullopt, std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"both_set", "1", "http://127.0.0.1:41234", true, "http://127.0.0.1:41234"},
                    Case{"automation_other_value", "yes", std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"automation_empty", "", std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"service_empty", std::nullopt, "", false, "http://127.0.0.1:5504"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
