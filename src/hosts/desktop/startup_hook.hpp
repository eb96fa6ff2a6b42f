#pragma once
// The one place where the test program (quillora-test) differs from the released desktop
// program at start-up. main.cpp asks this program's hook at each point where a test run may
// change something; the released program links release_hook.cpp, whose hook changes nothing
// and reads no environment, and the test program links test_hook.cpp, whose hook reads the test
// settings (automation.hpp, test_probe.hpp) from the environment.

#include <memory>

#include "commands/context.hpp"
#include "platform/plugins/backends.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::hosts {

class DesktopHost;

class StartupHook {
public:
    virtual ~StartupHook() = default;
    /// The online service the program talks to, before the application is assembled.
    virtual void adjust_service(commands::ServiceEndpoint&) {}
    /// The dialogs the plugins use, given the real ones (which outlive the hook's answer).
    virtual platform::DialogBackend& dialogs(platform::DialogBackend& real) { return real; }
    /// The updater's settings, before the plugins are registered.
    virtual void adjust_updater(platform::UpdaterSettings&) {}
    /// The host, before its window is created.
    virtual void prepare_host(DesktopHost&) {}
};

/// This program's hook; each executable links one definition.
[[nodiscard]] std::unique_ptr<StartupHook> startup_hook();

}  // namespace quillora::hosts
