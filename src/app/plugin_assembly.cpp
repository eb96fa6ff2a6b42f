/*
 * Turns the manifest into updater settings and registers the host's plugins in a fixed order:
 * eight feature plugins, then the app, window, event and resources core areas. The two-argument
 * register_plugins derives the updater settings from the application's manifest and forwards them
 * to the three-argument form, which does the registering.
 */
#include "app/plugin_assembly.hpp"

#include "platform/plugins/plugins.hpp"

namespace quillora::app {

// Joins fixed manifest values with two facts known only at run time: this build's platform key and
// the path of the running program, used as the installed copy.
platform::UpdaterSettings updater_settings(const Manifest& manifest) {
    platform::UpdaterSettings settings;
    settings.endpoints = manifest.updater_endpoints;
    settings.pubkey = manifest.updater_pubkey;
    settings.current_version = manifest.version;
    settings.target = platform::updater_target();
    settings.install_path = platform::running_program_path();
    return settings;
}

void register_plugins(Application& app, platform::Backends& backends) {
    register_plugins(app, backends, updater_settings(app.manifest()));
}

// updater is taken by value and moved into its plugin. The store, updater and resources plugins
// share the application's one resource table, and the updater, global-shortcut and event plugins
// share one event sink.
void register_plugins(Application& app, platform::Backends& backends, platform::UpdaterSettings updater) {
    auto& registry = app.plugins();
    auto& events = app.context().events();
    platform::ResourceTable& resources = app.resources();
    registry.add(platform::make_opener_plugin(backends.opener));
    registry.add(platform::make_store_plugin(resources, app.context().env().data_dir));
    registry.add(platform::make_log_plugin());
    registry.add(platform::make_updater_plugin(std::move(updater), resources, events));
    registry.add(platform::make_process_plugin(backends.process));
    registry.add(platform::make_notification_plugin(backends.notifications));
    registry.add(platform::make_global_shortcut_plugin(backends.shortcuts, events));
    registry.add(platform::make_dialog_plugin(backends.dialogs));

    // The app and window plugins copy identity and the window title from the manifest as it stands
    // at registration.
    const Manifest& m = app.manifest();
    registry.add(platform::make_app_plugin({m.product_name, m.version, m.identifier}));
    registry.add(platform::make_window_plugin(backends.window, m.main_window.title));
    registry.add(platform::make_event_plugin(events));
    registry.add(platform::make_resources_plugin(resources));
}

}  // namespace quillora::app
