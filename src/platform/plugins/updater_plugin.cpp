// The "updater" plugin.
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

// Registered in its place among the plugins; its commands come with the update service.
class UpdaterPlugin final : public TablePlugin {
public:
    UpdaterPlugin() : TablePlugin("updater") {}
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace quillora::platform
