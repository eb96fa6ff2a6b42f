// quillora: the desktop program. Window "main" shows the embedded page in a WebKitGTK web view;
// the program lives in the system tray and ends through the tray's "退出" or the page's process
// plugin.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <sys/prctl.h>

#include "app/application.hpp"
#include "app/plugins.hpp"
#include "app/service_defaults.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/desktop/gobject_ptr.hpp"
#include "hosts/desktop/gtk_backends.hpp"
#include "hosts/desktop/single_instance.hpp"
#include "platform/logging.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugins.hpp"
#ifdef QUILLORA_DESKTOP_TEST_PROBE
#include "hosts/desktop/automation.hpp"
#include "hosts/desktop/test_probe.hpp"
#endif

using namespace quillora;

int main() {
    // The process's name as top, ps and pkill show it: on Linux that is the main thread's name.
    ::prctl(PR_SET_NAME, "quillora", 0, 0, 0);
    // The window class and notifications carry these.
    g_set_prgname("quillora");
    g_set_application_name("Quillora");
    // GTK takes no arguments from the command line: the program reads none.
    if (!gtk_init_check(nullptr, nullptr)) app::fatal_error("running the application failed: cannot open the display");

    commands::ServiceEndpoint service{std::string(app::kServiceBaseUrl), std::string(app::kServicePublicKey)};
#ifdef QUILLORA_DESKTOP_TEST_PROBE
    // Only the test program: a test run points it at its own development service.
    service.base_url = hosts::automation::service_base_url(std::move(service.base_url));
#endif
    auto assembled = app::assemble_application(service);
    app::Application& application = *assembled;

    // A second start on the session shows the running program's window and ends; only the first
    // one opens the database, the window and the tray.
    hosts::SingleInstance instance;
    if (instance.acquire(application.manifest().identifier) == hosts::SingleInstance::Role::Second) {
        instance.activate_first();
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The web view's helper processes, started later, get no session bus: WebKit would put every
    // audio element on it as a media player of its own, under a new name for each song, beside
    // the program's one player. This process keeps its connection, which GLib holds once made;
    // WebKit hands the accessibility bus's address to its web processes itself. A program started
    // anew (after an update) gets the session bus back.
    const char* bus_address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> session_bus = bus_address ? std::optional<std::string>(bus_address) : std::nullopt;
    if (instance.bus()) g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);

    // A long synchronous command (a folder scan) must not freeze the window: those rows run in
    // order on a thread of their own, their answers posted back to the GTK thread.
    application.dispatcher().run_sync_rows_in_order_off_caller();

    platform::SystemOpener opener;
    hosts::DesktopHost host(application, opener);
    application.context().set_events(&host.events());
    instance.serve([&host] { app::on_tray_menu_event(host, "show"); });
    host.before_restart([&instance, &session_bus] {
        instance.release();
        if (session_bus) g_setenv("DBUS_SESSION_BUS_ADDRESS", session_bus->c_str(), TRUE);
    });
    // One media player on the session bus for the whole run.
    host.media_controls().start(instance.bus());
    hosts::GtkDialogs gtk_dialogs([&host] { return static_cast<void*>(host.window().gtk_window()); });
    platform::DialogBackend* dialogs = &gtk_dialogs;
#ifdef QUILLORA_DESKTOP_TEST_PROBE
    // Only the test program: an end-to-end run answers the choosers through files in this folder.
    std::optional<hosts::AnsweredDialogs> answered_dialogs;
    if (const char* folder = std::getenv("QUILLORA_TEST_DIALOGS"); folder && *folder && hosts::automation::requested())
        dialogs = &answered_dialogs.emplace(gtk_dialogs, folder);
#endif
    hosts::LibnotifyNotifications notifications(application.manifest().product_name, application.manifest().identifier,
                                                application.manifest().default_window_icon);
    hosts::KeybinderShortcuts shortcuts;
    platform::Backends backends{host.window(), *dialogs, notifications, shortcuts, opener, host};
#ifdef QUILLORA_DESKTOP_TEST_PROBE
    // Only the test program: a test run names its own update channel, never the built-in one.
    platform::UpdaterSettings updater = app::updater_settings(application.manifest());
    updater.endpoints = hosts::automation::updater_endpoints(std::move(updater.endpoints));
    app::register_plugins(application, backends, std::move(updater));
#else
    app::register_plugins(application, backends);
#endif

#ifdef QUILLORA_DESKTOP_TEST_PROBE
    // Only the test program: the desktop smoke test runs a script in the page through these two
    // files, and the page's bridge is open to that script. The released program reads no
    // environment for itself.
    const char* probe_out = std::getenv("QUILLORA_DESKTOP_PROBE");
    const char* probe_script = std::getenv("QUILLORA_DESKTOP_PROBE_SCRIPT");
    // A test run driven through WebKitWebDriver (see automation.hpp).
    if (hosts::automation::requested()) {
        host.set_test_hooks(true);
        host.set_automation(true);
    }
    if (probe_out && *probe_out && probe_script && *probe_script) {
        host.set_test_hooks(true);
        host.on_first_load([out = std::string(probe_out), script = std::string(probe_script)](WebKitWebView* view) {
            hosts::run_probe(view, script, out);
        });
    }
#endif

    // SIGTERM and SIGINT end the event loop like the tray's quit item.
    for (int sig : {SIGTERM, SIGINT})
        g_unix_signal_add(
            sig,
            [](gpointer data) -> gboolean {
                static_cast<hosts::DesktopHost*>(data)->request_exit(0);
                return G_SOURCE_REMOVE;
            },
            &host);

    // When the loop is ready: window "main" with its web view, then the setup hook, once.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* pair = static_cast<std::pair<app::Application*, hosts::DesktopHost*>*>(data);
            pair->second->create_main_window();
            try {
                app::setup_app(*pair->first, *pair->second);
            } catch (const std::exception& e) {
                app::fatal_error(std::string("error while running setup hook: ") + e.what());
            }
            delete pair;
            return G_SOURCE_REMOVE;
        },
        new std::pair<app::Application*, hosts::DesktopHost*>(&application, &host), nullptr);

    const int code = host.run();
    std::fflush(stdout);
    std::_Exit(code);
}
