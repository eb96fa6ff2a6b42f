// The test program's switches: read from the run's environment, exactly as written.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/desktop/automation.hpp"

namespace {

// A nullopt unsets the variable, so a case can tell "not set" apart from "set to empty".
void set(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

// name becomes the test's name, and the optional fields hold the raw environment values for each
// run.
struct Case {
    const char* name;
    std::optional<std::string> automation;
    std::optional<std::string> service;
    bool requested;
    std::string url;
};

class TestSwitches : public testing::TestWithParam<Case> {
protected:
    // Both variables are cleared so that no value leaks into later tests in the same process.
    void TearDown() override {
        ::unsetenv("QUILLORA_AUTOMATION");
        ::unsetenv("QUILLORA_SERVICE_BASE_URL");
    }
};

TEST_P(TestSwitches, AreReadAsWritten) {
    const Case& c = GetParam();
    set("QUILLORA_AUTOMATION", c.automation);
    set("QUILLORA_SERVICE_BASE_URL", c.service);
    EXPECT_EQ(quillora::hosts::automation::requested(), c.requested);
    // The argument is the fallback returned when the variable is unset or empty.
    EXPECT_EQ(quillora::hosts::automation::service_base_url("http://127.0.0.1:5504"), c.url);
}

// Only the exact value "1" turns automation on, so "yes" and "" do not. An empty service URL falls
// back to the default.
INSTANTIATE_TEST_SUITE_P(
    All, TestSwitches,
    testing::Values(Case{"nothing_set", std::nullopt, std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"both_set", "1", "http://127.0.0.1:41234", true, "http://127.0.0.1:41234"},
                    Case{"automation_other_value", "yes", std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"automation_empty", "", std::nullopt, false, "http://127.0.0.1:5504"},
                    Case{"service_empty", std::nullopt, "", false, "http://127.0.0.1:5504"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
