// The "global-shortcut" plugin. No shortcut is registered in code; the page registers the media
// keys. A press reaches the page as the event kGlobalShortcutEvent, for every page listening.
#include <set>

#include "platform/page_events.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

class GlobalShortcutPlugin final : public TablePlugin {
public:
    GlobalShortcutPlugin(ShortcutBackend& backend, commands::EventSink& events)
        : TablePlugin("global-shortcut"), m_backend(backend), m_events(events) {
        // Every shortcut is checked against m_registered before any is registered, so one that is
        // already held refuses the call with nothing changed. A backend failure stops the loop,
        // and the shortcuts before it in this call stay registered and recorded.
        add("register", [this](const PluginArgs& a, const Caller&) {
            const std::vector<std::string> list = shortcuts(a);
            for (const auto& s : list)
                if (m_registered.count(s)) throw PluginError("Shortcut " + s + " is already registered");
            for (const auto& s : list) {
                // The callback copies the shortcut text, so each press emits that shortcut's name
                // with the state the backend reports.
                const bool ok = m_backend.register_shortcut(s, [this, s](const std::string& state) {
                    m_events.emit(kGlobalShortcutEvent, records::value_of(ShortcutEvent{s, state}));
                });
                if (!ok) throw PluginError("Failed to register shortcut " + s);
                // Recorded only after the backend accepted it, so m_registered lists just what the
                // backend holds.
                m_registered.insert(s);
            }
            return json::Ordered(nullptr);
        });
        add("unregister", [this](const PluginArgs& a, const Caller&) {
            for (const auto& s : shortcuts(a)) {
                // Only shortcuts this plugin recorded reach the backend; an unknown one is skipped
                // without error.
                if (m_registered.erase(s)) m_backend.unregister_shortcut(s);
            }
            return json::Ordered(nullptr);
        });
        add("is_registered", [this](const PluginArgs& a, const Caller&) {
            // Answers from m_registered alone; the backend is not asked.
            return json::Ordered(m_registered.count(a.text("shortcut")) > 0);
        });
    }

private:
    // "shortcuts": a list of accelerators, or "shortcut": one.
    static std::vector<std::string> shortcuts(const PluginArgs& a) {
        // A non-null "shortcuts" wins over "shortcut". A non-list, or any item that is not a
        // string, refuses the whole call. An empty list yields no shortcuts, so register and
        // unregister then do nothing.
        std::vector<std::string> out;
        if (const json::Node* list = a.find("shortcuts")) {
            if (list->kind != json::Node::Kind::Array)
                a.fail("shortcuts", "invalid type: " + json::describe(*list) + ", expected a sequence");
            for (const json::Node& item : list->items) {
                if (item.kind != json::Node::Kind::String)
                    a.fail("shortcuts", "invalid type: " + json::describe(item) + ", expected a string");
                out.push_back(item.text);
            }
        } else {
            out.push_back(a.text("shortcut"));
        }
        return out;
    }

    ShortcutBackend& m_backend;
    commands::EventSink& m_events;
    std::set<std::string> m_registered;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin(ShortcutBackend& shortcuts, commands::EventSink& events) {
    return std::make_unique<GlobalShortcutPlugin>(shortcuts, events);
}

}  // namespace quillora::platform
