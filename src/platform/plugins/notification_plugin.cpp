// The "notification" plugin. On the desktop no permission has to be asked for, so every
// permission query answers "granted"; the commands of mobile systems (channels, pending and
// active lists, action types) answer with nothing or empty lists.
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

class NotificationPlugin final : public TablePlugin {
public:
    explicit NotificationPlugin(NotificationBackend& backend) : TablePlugin("notification"), m_backend(backend) {
        auto show = [this](const PluginArgs& a, const Caller&) {
            // The options may come wrapped in "options" or as the arguments themselves.
            const PluginArgs options = a.find("options") ? a.object("options") : a;
            notify(options);
            return json::Ordered(nullptr);
        };
        add("notify", show);
        add("show", show);
        add("batch", [this](const PluginArgs& a, const Caller&) {
            if (const json::Node* list = a.find("notifications"); list && list->kind == json::Node::Kind::Array)
                for (const json::Node& item : list->items) notify(a.item("notifications", item));
            return json::Ordered(nullptr);
        });
        auto granted = [](const PluginArgs&, const Caller&) { return json::Ordered("granted"); };
        add("is_permission_granted", [](const PluginArgs&, const Caller&) { return json::Ordered(true); });
        add("request_permission", granted);
        add("permission_state", granted);
        add("check_permissions", granted);
        for (const char* name : {"cancel", "create_channel", "delete_channel", "register_action_types",
                                 "register_listener", "remove_active"})
            add(name, [](const PluginArgs&, const Caller&) { return json::Ordered(nullptr); });
        for (const char* name : {"get_active", "get_pending", "list_channels"})
            add(name, [](const PluginArgs&, const Caller&) { return json::Ordered::array(); });
    }

private:
    void notify(const PluginArgs& options) {
        const std::string title = options.optional_text("title").value_or("");
        const std::string body = options.optional_text("body").value_or("");
        const std::string icon = options.optional_text("icon").value_or("");
        if (title.empty() && body.empty()) options.fail("title", "missing field `title`");
        m_backend.notify(title, body, icon);
    }

    NotificationBackend& m_backend;
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin(NotificationBackend& notifications) {
    return std::make_unique<NotificationPlugin>(notifications);
}

}  // namespace quillora::platform
