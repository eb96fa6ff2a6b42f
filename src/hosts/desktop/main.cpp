// quillora: the desktop program. Window "main" shows the embedded page in a WebKitGTK web view;
// the program lives in the system tray and ends through the tray's "退出" or the page's process
// plugin.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>

#include "app/application.hpp"
#include "app/plugin_assembly.hpp"
#include "app/service_defaults.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/desktop/gobject_ptr.hpp"
#include "hosts/desktop/gtk_backends.hpp"
#include "hosts/desktop/single_instance.hpp"
#include "hosts/desktop/startup_hook.hpp"
#include "os/logging.hpp"
#include "os/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugins.hpp"

using namespace quillora;

int main() {
    // The process's name as top, ps and pkill show it: on Linux that is the main thread's name.
    ::prctl(PR_SET_NAME, "quillora", 0, 0, 0);
    // The window class and notifications carry these.
    g_set_prgname("quillora");
    g_set_application_name("Quillora");
    // GTK takes no arguments from the command line: the program reads none.
    if (!gtk_init_check(nullptr, nullptr)) app::fatal_error("running the application failed: cannot open the display");

    // What the test program changes (nothing, in the released program).
    std::unique_ptr<hosts::StartupHook> hook = hosts::startup_hook();
    commands::ServiceEndpoint service{std::string(app::kServiceBaseUrl), std::string(app::kServicePublicKey)};
    hook->adjust_service(service);
    hosts::PageEvents events;
    auto assembled = app::assemble_application(service, events);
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
    hosts::DesktopHost host(application, opener, events);
    instance.serve([&host] { app::on_tray_menu_event(host, "show"); });
    host.before_restart([&instance, &session_bus] {
        instance.release();
        if (session_bus) g_setenv("DBUS_SESSION_BUS_ADDRESS", session_bus->c_str(), TRUE);
    });
    // One media player on the session bus for the whole run.
    host.media_controls().start(instance.bus());
    hosts::GtkDialogs gtk_dialogs([&host] { return static_cast<void*>(host.window().gtk_window()); });
    platform::DialogBackend& dialogs = hook->dialogs(gtk_dialogs);
    hosts::LibnotifyNotifications notifications(application.manifest().product_name, application.manifest().identifier,
                                                application.manifest().default_window_icon);
    hosts::KeybinderShortcuts shortcuts;
    platform::Backends backends{host.window(), dialogs, notifications, shortcuts, opener, host};
    platform::UpdaterSettings updater = app::updater_settings(application.manifest());
    hook->adjust_updater(updater);
    app::register_plugins(application, backends, std::move(updater));
    hook->prepare_host(host);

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
    struct Start {
        app::Application* application;
        hosts::DesktopHost* host;
        platform::DialogBackend* dialogs;
    };
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            std::unique_ptr<Start> start(static_cast<Start*>(data));
            start->host->create_main_window();
            try {
                app::setup_app(*start->application, *start->host);
            } catch (const std::exception& e) {
                // Still fatal, but a window user would see nothing of standard error: the message
                // is shown first, and the program ends when it is closed.
                const std::string text = std::string("error while running setup hook: ") + e.what();
                start->dialogs->message({"Quillora", "Quillora 无法启动:\n" + std::string(e.what()), "error", "", ""},
                                        [text](bool) { app::fatal_error(text); });
            }
            return G_SOURCE_REMOVE;
        },
        new Start{&application, &host, &dialogs}, nullptr);

    const int code = host.run();
    std::fflush(stdout);
    std::_Exit(code);
}
