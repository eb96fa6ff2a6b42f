#include <gtest/gtest.h>

#include "platform/bridge_script.hpp"

using namespace quillora::platform;

TEST(BridgeScript, AKeyHoldingScriptEndCannotBreakOutOfTheElement) {
    const std::string script = bridge_settings_script("browser", "ab</script><x>", "main", false);
    EXPECT_EQ(script, "<script>window.__QUILLORA__={\"host\":\"browser\",\"key\":\"ab\\u003c/script>\\u003cx>\","
                      "\"window\":\"main\",\"test\":false};</script>");
    EXPECT_EQ(inject_into_html("<html><head><title>t</title></head></html>", "<s/>"),
              "<html><head><s/><title>t</title></head></html>");
    EXPECT_EQ(inject_into_html("<p>x</p>", "<s/>"), "<s/><p>x</p>");
}
