#pragma once
// The plugins both hosts register, over the host's backends.

#include "app/application.hpp"
#include "platform/plugins/backends.hpp"

namespace quillora::app {

/// Registers the eight plugins in their order (opener, store, log, updater, process,
/// notification, global-shortcut, dialog), then the core areas app, window, event and
/// resources. Call once, before the event loop serves any request; the application's event sink
/// must be set.
void register_plugins(Application& app, platform::Backends& backends);

}  // namespace quillora::app
