/*
 * Registers the same plugins in the same order as the assembly that takes explicit updater
 * settings: the eight feature plugins first, then the app, window, event and resources core areas.
 * The difference is the updater plugin, which make_updater_plugin builds here with no arguments,
 * so nothing from the manifest is passed to it.
 */
#include "app/plugins.hpp"

#include "platform/plugins/plugins.hpp"

namespace quillora::app {

void register_plugins(Application& app, platform::Backends& backends) {
    auto& registry = app.plugins();
    auto& events = app.context().events();
    platform::ResourceTable& resources = app.resources();
    registry.add(platform::make_opener_plugin(backends.opener));
    registry.add(platform::make_store_plugin(resources, app.context().env().data_dir));
    registry.add(platform::make_log_plugin());
    // Unlike its neighbours, this plugin receives no backend, resource table or event sink here.
    registry.add(platform::make_updater_plugin());
    registry.add(platform::make_process_plugin(backends.process));
    registry.add(platform::make_notification_plugin(backends.notifications));
    registry.add(platform::make_global_shortcut_plugin(backends.shortcuts, events));
    registry.add(platform::make_dialog_plugin(backends.dialogs));

    // The manifest is read only for the core areas, after every feature plugin is in the registry.
    const Manifest& m = app.manifest();
    registry.add(platform::make_app_plugin({m.product_name, m.version, m.identifier}));
    registry.add(platform::make_window_plugin(backends.window, m.main_window.title));
    registry.add(platform::make_event_plugin(events));
    registry.add(platform::make_resources_plugin(resources));
}

}  // namespace quillora::app
