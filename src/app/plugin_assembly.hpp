#pragma once
// The assembly of the plugins both hosts register, over the host's backends: which plugins, in
// which order, with which settings. The plugins themselves are platform/plugins/.

#include "app/application.hpp"
#include "platform/plugins/backends.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::app {

/// Registers the eight plugins in their order (opener, store, log, updater, process,
/// notification, global-shortcut, dialog), then the core areas app, window, event and
/// resources. Call once, before the event loop serves any request; the application's event sink
/// must be set.
void register_plugins(Application& app, platform::Backends& backends);

/// The updater's settings from the manifest: its endpoints and key, the running version, this
/// build's platform key and the running program as the installed copy.
[[nodiscard]] platform::UpdaterSettings updater_settings(const Manifest& manifest);
/// As register_plugins, with the updater's settings given (tests point them elsewhere).
void register_plugins(Application& app, platform::Backends& backends, platform::UpdaterSettings updater);

}  // namespace quillora::app
