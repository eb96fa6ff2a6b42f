// The "event" core area. The hosts deliver every back-end event to every page and the page's
// bridge keeps its own listeners, so listen only hands out an id and unlisten only accepts it;
// emit sends the page's event to all pages through the same sink as the back end's events.
#include <atomic>

#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

class EventPlugin final : public TablePlugin {
public:
    explicit EventPlugin(commands::EventSink& events) : TablePlugin("event"), m_events(events) {
        add("listen", [this](const PluginArgs& a, const Caller&) {
            (void)a.text("event");
            return json::Ordered(m_next_id.fetch_add(1));
        });
        add("unlisten", [](const PluginArgs& a, const Caller&) {
            (void)a.text("event");
            return json::Ordered(nullptr);
        });
        auto emit = [this](const PluginArgs& a, const Caller&) {
            const std::string name = a.text("event");
            const json::Node* payload = a.find("payload");
            m_events.emit(name, payload ? payload->to_json() : json::Ordered(nullptr));
            return json::Ordered(nullptr);
        };
        add("emit", emit);
        add("emit_to", emit);
    }

private:
    commands::EventSink& m_events;
    std::atomic<std::int64_t> m_next_id{1};
};

class ResourcesPlugin final : public TablePlugin {
public:
    explicit ResourcesPlugin(ResourceTable& table) : TablePlugin("resources"), m_table(table) {
        add("close", [this](const PluginArgs& a, const Caller&) {
            const std::int64_t rid = a.integer("rid");
            if (rid < 0 || rid > UINT32_MAX || !m_table.close(static_cast<std::uint32_t>(rid)))
                throw PluginError("resource id " + std::to_string(rid) + " is invalid");
            return json::Ordered(nullptr);
        });
    }

private:
    ResourceTable& m_table;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(commands::EventSink& events) { return std::make_unique<EventPlugin>(events); }
std::unique_ptr<Plugin> make_resources_plugin(ResourceTable& resources) {
    return std::make_unique<ResourcesPlugin>(resources);
}

}  // namespace quillora::platform
