// quillora: the desktop program. Window "main" shows the embedded page in a WebKitGTK web view;
// the program lives in the system tray and ends through the tray's "退出" or the page's process
// plugin.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <string>

#include "app/application.hpp"
#include "app/plugins.hpp"
#include "app/service_defaults.hpp"
#include "hosts/desktop/automation.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/desktop/gtk_backends.hpp"
#include "platform/logging.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugins.hpp"

using namespace quillora;


int main() {
    pthread_setname_np(pthread_self(), "main");
    // GTK takes no arguments from the command line: the program reads none.
    if (!gtk_init_check(nullptr, nullptr)) app::fatal_error("running the application failed: cannot open the display");

    commands::ServiceEndpoint service{hosts::automation::service_base_url(std::string(app::kServiceBaseUrl)),
                                     std::string(app::kServicePublicKey)};
    auto assembled = app::assemble_application(service);
    app::Application& application = *assembled;

    platform::SystemOpener opener;
    hosts::DesktopHost host(application, opener);
    application.context().set_events(&host);
    hosts::GtkDialogs dialogs([&host] { return host.gtk_window(); });
    hosts::LibnotifyNotifications notifications(application.manifest().product_name);
    hosts::KeybinderShortcuts shortcuts;
    platform::Backends backends{host, dialogs, notifications, shortcuts, opener, host};
    app::register_plugins(application, backends);

    // The desktop smoke test asks the page for one command's answer (and one local file's bytes)
    // through this file. Nothing else in the program reads the environment for itself.
    if (const char* probe = std::getenv("QUILLORA_DESKTOP_PROBE"); probe && *probe) {
        const char* asset = std::getenv("QUILLORA_DESKTOP_PROBE_ASSET");
        host.set_probe(probe, asset ? asset : "");
    }

    // SIGTERM and SIGINT end the event loop like the tray's quit item.
    for (int sig : {SIGTERM, SIGINT})
        g_unix_signal_add(sig, [](gpointer data) -> gboolean {
            static_cast<hosts::DesktopHost*>(data)->request_exit(0);
            return G_SOURCE_REMOVE;
        }, &host);

    // When the loop is ready: window "main" with its web view, then the setup hook, once.
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) -> gboolean {
        auto* pair = static_cast<std::pair<app::Application*, hosts::DesktopHost*>*>(data);
        pair->second->create_main_window();
        try {
            app::setup_app(*pair->first, *pair->second);
        } catch (const std::exception& e) {
            app::fatal_error(std::string("error while running setup hook: ") + e.what());
        }
        delete pair;
        return G_SOURCE_REMOVE;
    }, new std::pair<app::Application*, hosts::DesktopHost*>(&application, &host), nullptr);

    const int code = host.run();
    std::fflush(stdout);
    std::_Exit(code);
}
