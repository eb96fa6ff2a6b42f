// The test program's start-up hook: what a test run asks for through the environment.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "hosts/desktop/automation.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/desktop/startup_hook.hpp"
#include "hosts/desktop/test_probe.hpp"

namespace quillora::hosts {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TestProgramHook final : public StartupHook {
public:
    // A test run points the program at its own development service.
    void adjust_service(commands::ServiceEndpoint& service) override {
        service.base_url = automation::service_base_url(std::move(service.base_url));
    }

    // An end-to-end run answers the choosers through files in this folder.
    platform::DialogBackend& dialogs(platform::DialogBackend& real) override {
        const std::string folder = environment("QUILLORA_TEST_DIALOGS");
        if (folder.empty() || !automation::requested()) return real;
        return m_answered.emplace(real, folder);
    }

    // A test run names its own update channel, never the built-in one.
    void adjust_updater(platform::UpdaterSettings& updater) override {
        updater.endpoints = automation::updater_endpoints(std::move(updater.endpoints));
    }

    // A run driven through WebKitWebDriver (see automation.hpp); and the desktop smoke test,
    // which runs a script in the page through two files, with the page's bridge open to it.
    void prepare_host(DesktopHost& host) override {
        if (automation::requested()) {
            host.set_test_hooks(true);
            host.set_automation(true);
        }
        const std::string out = environment("QUILLORA_DESKTOP_PROBE");
        const std::string script = environment("QUILLORA_DESKTOP_PROBE_SCRIPT");
        if (out.empty() || script.empty()) return;
        host.set_test_hooks(true);
        // What the probe reads back later, noted from the page's very start (the start-up
        // benchmark's marks); an unreadable file adds nothing.
        const std::string start_script = environment("QUILLORA_DESKTOP_PROBE_START_SCRIPT");
        if (!start_script.empty()) {
            std::ifstream in(start_script);
            std::stringstream text;
            text << in.rdbuf();
            if (in) host.add_start_script(text.str());
        }
        host.on_first_load([out, script](WebKitWebView* view) { run_probe(view, script, out); });
    }

private:
    std::optional<AnsweredDialogs> m_answered;
};

}  // namespace

std::unique_ptr<StartupHook> startup_hook() { return std::make_unique<TestProgramHook>(); }

}  // namespace quillora::hosts
