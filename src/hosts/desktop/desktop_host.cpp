#include "hosts/desktop/desktop_host.hpp"

#include <climits>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hosts/desktop/automation.hpp"
#include "platform/bridge_script.hpp"
#include "platform/page_events.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/plugins/updater.hpp"

extern char** environ;

namespace quillora::hosts {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether the machine has a GPU that renders: a DRM render node. Without one, Mesa draws WebKit's
// composited frames in software, which costs several times the processor time of WebKit's own
// drawing without compositing (a playing song: about 60 % of a core against 10 %).
bool has_render_node() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
        if (starts_with(it->path().filename().string(), "renderD")) return true;
    return false;
}

}  // namespace

void on_gtk_thread(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

namespace {

// Tells the host the theme the page shows (its document element's "data-theme"), now and on
// every change, so that the window's own frame follows it.
constexpr const char* kThemeScript = R"JS((() => {
  const root = document.documentElement;
  const tell = () => {
    const theme = root.getAttribute('data-theme');
    if (theme === 'dark' || theme === 'light') window.webkit.messageHandlers.theme.postMessage(theme);
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  tell();
})();)JS";

}  // namespace

struct DesktopHost::Callbacks {
    static gboolean theme_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            const std::string theme = text ? text : "";
            g_free(text);
            if (theme == "dark" || theme == "light") self->m_window.set_frame_theme(theme == "dark");
        }
        JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
        webkit_script_message_reply_return_value(reply, nothing);
        g_object_unref(nothing);
        return TRUE;
    }

    // The page never leaves the application scheme.
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            (starts_with(target, std::string(kAppOrigin) + "/") || target == "about:blank" ||
             target == "about:srcdoc")) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Links in the opener's scope go to the system; anything else (the address of a file
        // dropped onto the window among them) is refused and the page stays.
        webkit_policy_decision_ignore(decision);
        const auto nav = webkit_navigation_action_get_navigation_type(action);
        if ((nav == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) &&
            platform::url_in_opener_scope(target)) {
            try {
                self->m_opener.open_url(target);
            } catch (const std::exception&) {
                // The opener could not be started; the link simply does nothing.
            }
        }
        return TRUE;
    }

    static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (event != WEBKIT_LOAD_FINISHED || self->m_loaded_once) return;
        self->m_loaded_once = true;
        if (self->m_first_load) self->m_first_load(view);
    }
};

DesktopHost::DesktopHost(app::Application& app, platform::OpenerBackend& opener, PageEvents& events)
    : m_app(app),
      m_opener(opener),
      m_events(events),
      m_server(app.key(), kAppOrigin),
      m_bridge(app.router(), &m_server, std::string(kAppOrigin) + "/"),
      m_window(MainWindow::Events{
          [this] { return app::on_window_event(*this, "main", app::WindowEvent::CloseRequested); },
          [this](int width, int height) {
              app::on_window_event(*this, "main", app::WindowEvent::Resized);
              m_events.emit(platform::kWindowResizedEvent, records::value_of(platform::WindowSize{width, height}));
          },
          [this](bool maximized, bool minimized) {
              m_events.emit(platform::kWindowStateEvent,
                            records::value_of(platform::WindowState{maximized, minimized}));
          },
          [this] { return m_tray.embedded(); },
      }),
      m_tray(*this),
      m_media(app.manifest().product_name, app.manifest().identifier,
              MediaControls::Events{
                  [this] { app::on_tray_menu_event(*this, "show"); },
                  [this] { app::on_tray_menu_event(*this, "quit"); },
                  [this](const json::Ordered& request) { m_events.emit(platform::kMediaControlEvent, request); },
                  [this] {
                      const char* uri = m_view ? webkit_web_view_get_uri(m_view.get()) : nullptr;
                      return uri != nullptr && starts_with(uri, std::string(kAppOrigin) + "/");
                  },
              }) {
    m_scheme_source.files = app.manifest().files;
    m_scheme_source.settings_script = [this] { return settings_script(); };
}

DesktopHost::~DesktopHost() {
    m_bridge.detach();
    m_bridge.set_view(nullptr);
    m_events.set_view(nullptr);
    m_view_signals.clear();
}

std::string DesktopHost::settings_script() const {
    // The loopback server's address: local files for the audio element, and large answers.
    return platform::bridge_settings_script("desktop", m_app.key().text(), "main", m_test_hooks,
                                            app::service_base_for_page(m_app),
                                            m_server_running ? m_server.address() : std::string());
}

void DesktopHost::attach_extensions(WebKitWebContext* context, WebKitWebView* view) {
    if (m_automation) automation::offer_main_view(context, view);
}

void DesktopHost::create_main_window() {
    const app::WindowConfig& cfg = m_app.manifest().main_window;
    // Without the server the page still runs; local files then play through the asset scheme
    // where WebKit can, and every answer comes back as a message reply.
    m_server_running = m_server.start();

    // Web storage (the page's "app-language" among it) lives under the application data folder,
    // so it survives restarts.
    std::string base;
    if (auto dir = m_app.context().env().data_dir ? m_app.context().env().data_dir() : std::nullopt)
        base = (*dir / "webview").string();
    auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        base.empty() ? webkit_website_data_manager_new_ephemeral()
                     : webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                       (base + "/cache").c_str(), nullptr));
    m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    register_schemes(m_context.get(), m_scheme_source);

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    m_bridge.attach(content.get());
    m_view_signals.emplace_back(content.get(), "script-message-with-reply-received::theme",
                                G_CALLBACK(&Callbacks::theme_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "theme", nullptr);
    // Every page the view shows is one of the application's (navigation never leaves its scheme).
    WebKitUserScript* theme_script =
        webkit_user_script_new(kThemeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), theme_script);
    webkit_user_script_unref(theme_script);
    for (const std::string& source : m_start_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    m_media.attach(content.get());
    m_input_order.attach(content.get());

    // The player starts songs without a fresh click: the restored queue, the next track after
    // the end of one, a resume from the media keys.
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    m_view = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager", content.get(), "website-policies",
        policies.get(), "is-controlled-by-automation", m_automation ? TRUE : FALSE, nullptr)));
    WebKitWebView* view = m_view.get();
    m_bridge.set_view(view);
    m_events.set_view(view);
    m_input_order.set_view(view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    m_view_signals.emplace_back(view, "decide-policy", G_CALLBACK(&Callbacks::decide_policy), this);
    m_view_signals.emplace_back(view, "load-changed", G_CALLBACK(&Callbacks::load_changed), this);
    attach_extensions(m_context.get(), view);

    m_window.create(cfg, m_app.manifest().default_window_icon, GTK_WIDGET(view));
    webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/" + cfg.url).c_str());
}

int DesktopHost::run() {
    gtk_main();
    return m_exit_code;
}

void DesktopHost::hide_window(const std::string& label) {
    if (label == "main") m_window.hide_or_minimize();
}

void DesktopHost::request_exit(int code) {
    m_exit_code = code;
    gtk_main_quit();
}

void DesktopHost::restart() {
    // After an update the program's file is the new one, which the kernel no longer names as
    // this process's executable; running_program_path() gives its path all the same.
    std::string self_path = platform::running_program_path().string();
    if (m_before_restart) m_before_restart();
    if (!self_path.empty()) {
        char* argv[] = {self_path.data(), nullptr};
        pid_t pid = 0;
        ::posix_spawn(&pid, self_path.c_str(), nullptr, nullptr, argv, environ);
    }
    request_exit(0);
}

}  // namespace quillora::hosts
