// The "app" core area: the application-information queries, answered from the manifest.
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

// The version of this platform layer, which stands where a framework's own version would.
constexpr std::string_view kFrameworkVersion = "1.0.0";

class AppPlugin final : public TablePlugin {
public:
    explicit AppPlugin(AppIdentity id) : TablePlugin("app"), m_id(std::move(id)) {
        add("version", [this](const PluginArgs&, const Caller&) { return json::Ordered(m_id.version); });
        add("name", [this](const PluginArgs&, const Caller&) { return json::Ordered(m_id.name); });
        add("identifier", [this](const PluginArgs&, const Caller&) { return json::Ordered(m_id.identifier); });
        add("framework_version", [](const PluginArgs&, const Caller&) { return json::Ordered(kFrameworkVersion); });
        // Not installed from a package format this layer knows of.
        add("bundle_type", [](const PluginArgs&, const Caller&) { return json::Ordered(nullptr); });
        add("register_listener", [](const PluginArgs&, const Caller&) { return json::Ordered(nullptr); });
        add("remove_listener", [](const PluginArgs&, const Caller&) { return json::Ordered(nullptr); });
    }

private:
    AppIdentity m_id;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity) {
    return std::make_unique<AppPlugin>(std::move(identity));
}

}  // namespace quillora::platform
