// The "window" core area: the title bar's commands and the window queries. Every command acts on
// the calling window; the access list has already decided whether that window may call it.
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

// Each command the table registers acts on the caller's window, named in Caller::window, through
// the backend it holds by reference.
class WindowPlugin final : public TablePlugin {
public:
    WindowPlugin(WindowBackend& w, std::string title) : TablePlugin("window"), m_w(w), m_title(std::move(title)) {
        // Wraps a void backend member so its command ignores its arguments, calls it with the
        // caller's window and answers null.
        auto action = [this](std::string name, void (WindowBackend::*fn)(const std::string&)) {
            add(std::move(name), [this, fn](const PluginArgs&, const Caller& c) {
                (m_w.*fn)(c.window);
                return json::Ordered(nullptr);
            });
        };
        action("minimize", &WindowBackend::minimize);
        action("maximize", &WindowBackend::maximize);
        action("toggle_maximize", &WindowBackend::toggle_maximize);
        // A second name for toggle_maximize, with the same behaviour.
        action("internal_toggle_maximize", &WindowBackend::toggle_maximize);
        action("start_dragging", &WindowBackend::start_dragging);
        // "close" asks the backend to close through request_close.
        action("close", &WindowBackend::request_close);
        action("hide", &WindowBackend::hide);
        action("show", &WindowBackend::show);
        add("set_always_on_top", [this](const PluginArgs& a, const Caller& c) {
            // A missing "value" argument counts as false, so the call turns always-on-top off.
            m_w.set_always_on_top(c.window, a.flag("value", false));
            return json::Ordered(nullptr);
        });

        // Wraps a bool backend member so its command answers that boolean for the caller's window.
        auto query = [this](std::string name, bool (WindowBackend::*fn)(const std::string&)) {
            add(std::move(name),
                [this, fn](const PluginArgs&, const Caller& c) { return json::Ordered((m_w.*fn)(c.window)); });
        };
        query("is_maximized", &WindowBackend::is_maximized);
        query("is_minimized", &WindowBackend::is_minimized);
        query("is_visible", &WindowBackend::is_visible);
        query("is_focused", &WindowBackend::is_focused);

        // The fixed properties of window "main".
        auto constant = [this](std::string name, const json::Ordered& value) {
            // The value is copied into the handler, so these answers never ask the backend and are
            // the same for every window.
            add(std::move(name), [value](const PluginArgs&, const Caller&) { return value; });
        };
        constant("is_decorated", false);
        constant("is_resizable", true);
        constant("is_maximizable", true);
        constant("is_minimizable", true);
        constant("is_closable", true);
        constant("is_enabled", true);
        constant("is_fullscreen", false);
        constant("is_always_on_top", false);
        constant("theme", nullptr);
        // The title given at construction, not one read from the backend.
        add("title", [this](const PluginArgs&, const Caller&) { return json::Ordered(m_title); });
        add("scale_factor",
            [this](const PluginArgs&, const Caller& c) { return json::Ordered(m_w.scale_factor(c.window)); });
        // One handler serves both names, so outer_size also reports the backend's inner_size.
        auto size = [this](const PluginArgs&, const Caller& c) {
            const WindowBackend::Size s = m_w.inner_size(c.window);
            json::Ordered out = json::Ordered::object();
            out["width"] = s.width;
            out["height"] = s.height;
            return out;
        };
        add("inner_size", size);
        add("outer_size", size);
    }

private:
    // The backend is held by reference and must outlive the plugin.
    WindowBackend& m_w;
    std::string m_title;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(WindowBackend& window, std::string title) {
    return std::make_unique<WindowPlugin>(window, std::move(title));
}

}  // namespace quillora::platform
