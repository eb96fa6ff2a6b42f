/*
 * Checks the settings script handed to the page and where it is placed in the HTML: escaping that
 * keeps a key inside its element, and the optional service base and loopback fields.
 */
#include <gtest/gtest.h>

#include "platform/bridge_script.hpp"

using namespace quillora::platform;

TEST(BridgeScript, AKeyHoldingScriptEndCannotBreakOutOfTheElement) {
    const std::string script = bridge_settings_script("browser", "ab</script><x>", "main", false);
    EXPECT_EQ(script,
              "<script>window.__QUILLORA__={\"host\":\"browser\",\"key\":\"ab\\u003c/script>\\u003cx>\","
              "\"window\":\"main\",\"test\":false};</script>");
    // The script goes right after the opening head tag when there is one.
    EXPECT_EQ(inject_into_html("<html><head><title>t</title></head></html>", "<s/>"),
              "<html><head><s/><title>t</title></head></html>");
    // With no head tag the script is put in front of the whole document.
    EXPECT_EQ(inject_into_html("<p>x</p>", "<s/>"), "<s/><p>x</p>");
}

TEST(BridgeScript, CarriesTheServiceBaseAndTheLoopbackOnlyWhenThereAreThey) {
    // The fifth argument, when not empty, adds "serviceBase" after the other fields.
    EXPECT_EQ(bridge_settings_script("desktop", "k", "main", false, "http://127.0.0.1:5504"),
              "<script>window.__QUILLORA__={\"host\":\"desktop\",\"key\":\"k\",\"window\":\"main\",\"test\":false,"
              "\"serviceBase\":\"http://127.0.0.1:5504\"};</script>");
    // The sixth argument adds "loopback"; an empty fifth argument leaves "serviceBase" out, and
    // the test flag is written as a JSON boolean.
    EXPECT_EQ(bridge_settings_script("desktop", "k", "main", true, "", "http://127.0.0.1:40001"),
              "<script>window.__QUILLORA__={\"host\":\"desktop\",\"key\":\"k\",\"window\":\"main\",\"test\":true,"
              "\"loopback\":\"http://127.0.0.1:40001\"};</script>");
    const std::string bare = bridge_settings_script("desktop", "k", "main", false);
    EXPECT_EQ(bare.find("serviceBase"), std::string::npos);
    EXPECT_EQ(bare.find("loopback"), std::string::npos);
}
