// quillora-browser: the application served on loopback HTTP for tests and development.
//   quillora-browser [--port N] [--service-base-url URL] [--service-public-key BASE64] [--test-hooks]
//                    [--updater-endpoint URL]... [--updater-pubkey BASE64] [--updater-install-path PATH]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <optional>
#include <thread>
#include <vector>
#include <unistd.h>

#include "app/application.hpp"
#include "app/plugin_assembly.hpp"
#include "app/service_defaults.hpp"
#include "hosts/browser/browser_host.hpp"
#include "os/logging.hpp"
#include "os/paths.hpp"
#include "platform/permissions.hpp"

using namespace quillora;

namespace {

// Prints the synopsis to standard error and ends the program with status 2. It is reached on an
// unknown flag, on a flag whose value is missing, or on a port that does not parse.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: quillora-browser [--port N] [--service-base-url URL] "
                 "[--service-public-key BASE64] [--test-hooks] [--updater-endpoint URL]... "
                 "[--updater-pubkey BASE64] [--updater-install-path PATH]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    hosts::BrowserHostOptions options;
    // Starts from the built-in service address and key; each flag below replaces only its own
    // part.
    commands::ServiceEndpoint service{std::string(app::kServiceBaseUrl), std::string(app::kServicePublicKey)};
    // Test-only replacements of the built-in update channel, key and installed copy.
    std::vector<std::string> updater_endpoints;
    std::optional<std::string> updater_pubkey, updater_install_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the flag and advances i past it, so the loop does not read the
        // value as a flag. When the flag is the last argument, usage ends the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--port") {
            try {
                // std::stoi throws on text that is not a number or is out of range, and the catch
                // turns that into usage. A value such as "80x" is still read as 80.
                options.port = std::stoi(value());
            } catch (...) {
                usage();
            }
        } else if (arg == "--service-base-url") {
            service.base_url = value();
        } else if (arg == "--service-public-key") {
            service.public_key = value();
        } else if (arg == "--updater-endpoint") {
            // Repeated flags add up, and together they replace the whole built-in list.
            updater_endpoints.push_back(value());
        } else if (arg == "--updater-pubkey") {
            updater_pubkey = value();
        } else if (arg == "--updater-install-path") {
            updater_install_path = value();
        } else if (arg == "--test-hooks") {
            options.test_hooks = true;
        } else {
            usage();
        }
    }

    // SIGTERM and SIGINT are taken by a thread of their own, which ends the main loop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any other thread is made, so every thread inherits the mask. The two signals
    // then stay pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    hosts::EventStreams events;
    // The same EventStreams object goes to the application, which emits into it, and to the host,
    // which serves it as /events.
    auto assembled = app::assemble_application(service, events);
    app::Application& application = *assembled;
    os::MainLoop loop;
    hosts::BrowserHost host(application, loop, options, events);
    platform::Backends backends = host.backends();
    platform::UpdaterSettings updater = app::updater_settings(application.manifest());
    // With no --updater-endpoint given, the endpoints from the manifest stay.
    if (!updater_endpoints.empty()) updater.endpoints = updater_endpoints;
    if (updater_pubkey) updater.pubkey = *updater_pubkey;
    if (updater_install_path) updater.install_path = *updater_install_path;
    app::register_plugins(application, backends, std::move(updater));

    // Binds before the loop runs, so a taken port fails at once, before any address is printed.
    try {
        (void)host.bind();
    } catch (const std::exception& e) {
        app::fatal_error(std::string("running the application failed: ") + e.what());
    }

    // Waits for either signal and ends the loop with code 0. The thread is detached and never
    // joined, because _Exit below ends the process.
    std::thread([&loop, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        loop.quit(0);
    }).detach();

    // The "window" exists once the page can be served; the setup hook runs first on the loop.
    loop.post([&] {
        try {
            app::setup_app(application, host);
        } catch (const std::exception& e) {
            app::fatal_error(std::string("error while running setup hook: ") + e.what());
        }
        host.start();
        // Printed only after start, so whoever reads standard output can connect at once. The
        // flush matters when standard output is a pipe.
        std::printf("%s\n", host.address().c_str());
        std::fflush(stdout);
    });
    const int code = loop.run();
    host.stop();
    std::fflush(stdout);
    // std::_Exit runs no destructors and does not flush stdio, hence the flush just above. The
    // process status is the loop's exit code.
    std::_Exit(code);
}
