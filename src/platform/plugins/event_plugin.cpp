// The "event" core area. The hosts deliver every back-end event to every page and the page's
// bridge keeps its own listeners, so listen only hands out an id and unlisten only accepts it;
// emit sends the page's event to all pages through the same sink as the back end's events.
#include <algorithm>
#include <atomic>

#include "platform/page_events.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

// The page's contract types the payload of every event of the table, and a listening page takes
// it as typed: so a page may send only the events that pages send, each only as its record reads.
json::Ordered relayed_payload(const std::string& name, const json::Node* payload) {
    const auto& events = page_events();
    const auto event = std::find_if(events.begin(), events.end(), [&](const PageEvent& e) { return e.name == name; });
    if (event == events.end()) return payload ? payload->to_json() : json::Ordered(nullptr);
    if (!event->from_page) throw PluginError("the event " + name + " is the back end's own");
    static const json::Node none;
    try {
        return event->from_page(payload ? *payload : none);
    } catch (const json::Error& e) {
        throw PluginError("invalid payload of the event " + name + ": " + e.what());
    }
}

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
            m_events.emit(name, relayed_payload(name, a.find("payload")));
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
