#include "hosts/desktop/input_order.hpp"

#include <cstring>

namespace quillora::hosts {

namespace {

// Registered before the page's own scripts, on the window in the capture phase: it sees every
// keydown and mousedown first, whatever the page's listeners do with them. A key is reported as
// its keydown starts (its text goes in within the same event). A press is reported once the
// page has drawn what it did: the focus it moved, and the editing state that WebKit passes back
// to the window with the frame (a key let through any sooner was lost when the focus went from
// one field to the next).
constexpr const char* kReportScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.inputOrder;
  if (!handler) return;
  addEventListener('keydown', () => handler.postMessage('key'), true);
  addEventListener('mousedown', () => requestAnimationFrame(() => setTimeout(() => handler.postMessage('pointer'))), true);
})();)js";

}  // namespace

struct InputOrder::Callbacks {
    static gboolean event(GtkWidget*, GdkEvent* event, gpointer data) {
        return static_cast<InputOrder*>(data)->admit(event) ? FALSE : TRUE;
    }

    static void report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        gchar* text = jsc_value_to_string(value);
        const bool key = text && std::strcmp(text, "key") == 0;
        g_free(text);
        static_cast<InputOrder*>(data)->arrived(key ? Kind::Key : Kind::Pointer);
    }

    static gboolean ask(gpointer data) {
        auto* self = static_cast<InputOrder*>(data);
        self->m_ask = 0;
        self->ask_page();
        return G_SOURCE_REMOVE;
    }

    static void probed(GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const bool answered = value != nullptr;
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        // Cancelled: the InputOrder is gone, and data with it.
        if (!cancelled) static_cast<InputOrder*>(data)->probe_answered(answered);
    }
};

// Resolves after every press report that the page had queued when it began: a key's report is
// sent in its keydown, a press's after the next frame and a turn of the event loop.
constexpr const char* kProbeScript =
    "await new Promise((done) => requestAnimationFrame(() => setTimeout(done))); return true;";

InputOrder::~InputOrder() {
    stop_ask();
    if (m_probes) {
        g_cancellable_cancel(m_probes);
        g_object_unref(m_probes);
    }
    for (GdkEvent* event : m_held) gdk_event_free(event);
}

void InputOrder::attach(WebKitUserContentManager* content) {
    m_report = SignalConnection(content, "script-message-received::inputOrder", G_CALLBACK(&Callbacks::report), this);
    webkit_user_content_manager_register_script_message_handler(content, "inputOrder");
    WebKitUserScript* script = webkit_user_script_new(kReportScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void InputOrder::set_view(WebKitWebView* view) {
    m_view = GTK_WIDGET(view);
    // The generic "event" signal comes before the view's own key and button handlers.
    m_event = SignalConnection(view, "event", G_CALLBACK(&Callbacks::event), this);
}

InputOrder::Kind InputOrder::kind_of(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS: return Kind::Key;
    case GDK_BUTTON_PRESS: return Kind::Pointer;
    default: return Kind::Other;
    }
}

bool InputOrder::admit(const GdkEvent* event) {
    if (m_replaying) return true;
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL: break;
    default: return true;
    }
    const Kind kind = kind_of(event);
    const bool other_on_way =
        (kind == Kind::Key && m_presses_on_way > 0) || (kind == Kind::Pointer && m_keys_on_way > 0);
    if (!m_held.empty() || other_on_way) {
        m_held.push_back(gdk_event_copy(event));
        arm_ask();
        return false;
    }
    if (kind == Kind::Key) ++m_keys_on_way;
    if (kind == Kind::Pointer) ++m_presses_on_way;
    if (kind != Kind::Other) arm_ask();
    return true;
}

void InputOrder::arrived(Kind kind) {
    // Presses made by the automation of the test program reach the page without passing here.
    int& on_way = kind == Kind::Key ? m_keys_on_way : m_presses_on_way;
    if (on_way > 0) --on_way;
    ++m_reports;
    m_quiet_probes = 0;
    // The page is answering: it is asked again only once it has gone quiet.
    if (m_keys_on_way > 0 || m_presses_on_way > 0) arm_ask();
    else stop_ask();
    release_held();
}

void InputOrder::release_held() {
    while (!m_held.empty() && m_view) {
        GdkEvent* event = m_held.front();
        const Kind kind = kind_of(event);
        if ((kind == Kind::Key && m_presses_on_way > 0) || (kind == Kind::Pointer && m_keys_on_way > 0)) return;
        m_held.pop_front();
        if (kind == Kind::Key) ++m_keys_on_way;
        if (kind == Kind::Pointer) ++m_presses_on_way;
        if (kind != Kind::Other) arm_ask();
        m_replaying = true;
        gtk_widget_event(m_view, event);
        m_replaying = false;
        gdk_event_free(event);
    }
    if (m_held.empty() && m_keys_on_way == 0 && m_presses_on_way == 0) stop_ask();
}

void InputOrder::arm_ask() {
    stop_ask();
    // One probe at a time: its answer decides what comes next.
    if (!m_probing) m_ask = g_timeout_add(kAskAfterMs, &Callbacks::ask, this);
}

void InputOrder::stop_ask() {
    if (m_ask != 0) g_source_remove(m_ask);
    m_ask = 0;
}

void InputOrder::ask_page() {
    if (m_probing || !m_view || (m_keys_on_way == 0 && m_presses_on_way == 0)) return;
    if (!m_probes) m_probes = g_cancellable_new();
    m_probing = true;
    m_reports_at_probe = m_reports;
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(m_view), kProbeScript, -1, nullptr, nullptr, nullptr,
                                                   m_probes, &Callbacks::probed, this);
}

void InputOrder::probe_answered(bool answered) {
    m_probing = false;
    if (m_keys_on_way == 0 && m_presses_on_way == 0) return;
    // No answer: the page is gone (a new one loads, or its process ended), and with it the
    // reports of what it was given.
    if (!answered) return give_up();
    if (m_reports != m_reports_at_probe) {
        m_quiet_probes = 0;
        arm_ask();
        return;
    }
    // Quiet once: the press the page had been given was handled without a report, but WebKit may
    // have handed it the next one of its kind only as it answered that press. Quiet twice: none
    // is left.
    if (++m_quiet_probes >= kQuietProbes) return give_up();
    ask_page();
}

void InputOrder::give_up() {
    m_quiet_probes = 0;
    m_keys_on_way = 0;
    m_presses_on_way = 0;
    release_held();
}

}  // namespace quillora::hosts
