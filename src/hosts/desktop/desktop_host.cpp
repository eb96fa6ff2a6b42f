#include "hosts/desktop/desktop_host.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hosts/desktop/asset_stream.hpp"
#include "hosts/desktop/automation.hpp"
#include "platform/bridge_script.hpp"
#include "platform/byte_range.hpp"
#include "platform/embedded_files.hpp"
#include "platform/plugins/plugins.hpp"

extern char** environ;

namespace quillora::hosts {

using commands::Reply;

namespace {

constexpr const char* kAppScheme = "quillora";
constexpr const char* kAppOrigin = "quillora://localhost/";
constexpr const char* kAssetScheme = "asset";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The reply to the page: {"status": "ok"|"error"|"refused", "value": ...}.
std::string envelope(const Reply& reply) {
    switch (reply.kind) {
    case Reply::Kind::Ok: return R"({"status":"ok","value":)" + (reply.body.empty() ? std::string("null") : reply.body) + "}";
    case Reply::Kind::Error: return R"({"status":"error","value":)" + reply.body + "}";
    default: break;
    }
    json::Ordered out = json::Ordered::object();
    out["status"] = "refused";
    out["value"] = reply.body;
    return json::dump(out);
}

void finish_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string body, const std::string& type) {
    auto* held = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

struct DesktopHost::Callbacks {
    // ---- the application scheme: the embedded page ------------------------------------------
    static void app_scheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::optional<platform::Asset> asset;
        try {
            asset = platform::lookup_asset(self->m_app.manifest().files, path ? path : "/");
        } catch (const std::exception& e) {
            finish_error(request, G_IO_ERROR_FAILED, e.what());
            return;
        }
        if (!asset) {
            finish_error(request, G_IO_ERROR_NOT_FOUND, "not found");
            return;
        }
        if (asset->content_type == "text/html")
            asset->body = platform::inject_into_html(
                std::move(asset->body), platform::bridge_settings_script("desktop", self->m_app.key().text(), "main", automation::active()));
        finish_bytes(request, std::move(asset->body), asset->content_type);
    }

    // ---- the asset scheme: local files, streamed, with byte ranges ----------------------------
    static void asset_scheme(WebKitURISchemeRequest* request, gpointer) {
        const char* raw = webkit_uri_scheme_request_get_path(request);
        std::string encoded = raw ? raw : "";
        if (!encoded.empty() && encoded.front() == '/') encoded.erase(0, 1);
        gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
        const std::string path = decoded ? decoded : "";
        g_free(decoded);
        struct stat st {};
        if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            finish_error(request, G_IO_ERROR_NOT_FOUND, "file not found");
            return;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            finish_error(request, G_IO_ERROR_PERMISSION_DENIED, "cannot open file");
            return;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
        const char* range_header = in ? soup_message_headers_get_one(in, "Range") : nullptr;
        const platform::RangeDecision decision =
            platform::decide_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);

        SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(out, "Accept-Ranges", "bytes");
        // The application's own pages may read the bytes from script too (fetch, Web Audio);
        // no other page can reach this scheme, as navigation never leaves the application.
        if (const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
            origin && starts_with(origin, std::string(kAppScheme) + "://")) {
            soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
            soup_message_headers_append(out, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
        }
        std::uint64_t first = 0, length = size;
        guint status = 200;
        const char* reason = "OK";
        if (decision.status == platform::RangeDecision::Status::Unsatisfiable) {
            status = 416;
            reason = "Range Not Satisfiable";
            length = 0;
            soup_message_headers_append(out, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
        } else if (decision.status == platform::RangeDecision::Status::Partial) {
            status = 206;
            reason = "Partial Content";
            first = decision.range.first;
            length = decision.range.last - decision.range.first + 1;
            soup_message_headers_append(out, "Content-Range",
                                        ("bytes " + std::to_string(decision.range.first) + "-" +
                                         std::to_string(decision.range.last) + "/" + std::to_string(size))
                                            .c_str());
        }
        soup_message_headers_append(out, "Content-Length", std::to_string(length).c_str());
        GInputStream* stream = range_input_stream_new(fd, first, length);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
        webkit_uri_scheme_response_set_status(response, status, reason);
        webkit_uri_scheme_response_set_content_type(response, platform::content_type_for(path).c_str());
        webkit_uri_scheme_response_set_http_headers(response, out);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // ---- the IPC bridge ------------------------------------------------------------------------
    static gboolean ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        JSCContext* context = jsc_value_get_context(value);
        g_object_ref(context);
        webkit_script_message_reply_ref(reply);
        // The resolver is called exactly once, from whichever thread finished the command.
        commands::Resolver resolver = [context, reply](Reply r) {
            on_gtk_thread([context, reply, text = envelope(r)] {
                JSCValue* answer = jsc_value_new_string(context, text.c_str());
                webkit_script_message_reply_return_value(reply, answer);
                g_object_unref(answer);
                webkit_script_message_reply_unref(reply);
                g_object_unref(context);
            });
        };

        platform::IpcRequest ipc;
        ipc.window = "main";
        // Navigation never leaves the application scheme (see decide_policy), so every frame
        // that can post here is one of the application's own pages; the main frame is checked
        // once more here.
        const char* uri = webkit_web_view_get_uri(self->m_view);
        ipc.own_origin = uri && starts_with(uri, kAppOrigin);
        if (!jsc_value_is_string(value)) {
            resolver(Reply::refused("the IPC message must be a JSON text"));
            return TRUE;
        }
        gchar* text = jsc_value_to_string(value);
        const std::string message = text ? text : "";
        g_free(text);
        try {
            json::Node body = json::parse(message);
            const json::Node* cmd = body.is_object() ? body.find("cmd") : nullptr;
            const json::Node* key = body.is_object() ? body.find("key") : nullptr;
            if (!cmd || cmd->kind != json::Node::Kind::String) throw json::Error("the message needs a text \"cmd\"");
            ipc.command = cmd->text;
            if (key && key->kind == json::Node::Kind::String) ipc.key = key->text;
            if (const json::Node* args = body.find("args"); args && !args->is_null()) ipc.args = *args;
            else ipc.args.kind = json::Node::Kind::Object;
        } catch (const json::Error& e) {
            resolver(Reply::refused(std::string("invalid IPC message: ") + e.what()));
            return TRUE;
        }
        self->m_app.router().handle(std::move(ipc), resolver);
        return TRUE;
    }

    // ---- navigation: the page never leaves the application scheme ----------------------------
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            (starts_with(target, kAppOrigin) || target == "about:blank" || target == "about:srcdoc")) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Links in the opener's scope go to the system; anything else (a dropped file's address
        // among them) is refused and the page stays.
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

    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (event != WEBKIT_LOAD_FINISHED || self->m_loaded_once) return;
        self->m_loaded_once = true;
        if (!self->m_probe_file.empty()) self->run_probe();
    }

    // ---- window events -------------------------------------------------------------------------
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        return app::on_window_event(*self, "main", app::WindowEvent::CloseRequested) ? TRUE : FALSE;
    }

    static gboolean configure_event(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
        if (w != self->m_width || h != self->m_height) {
            self->m_width = w;
            self->m_height = h;
            app::on_window_event(*self, "main", app::WindowEvent::Resized);
            const int scale = gtk_widget_get_scale_factor(widget);
            json::Ordered payload = json::Ordered::object();
            payload["width"] = w * scale;
            payload["height"] = h * scale;
            self->emit(platform::kWindowResizedEvent, payload);
        }
        return FALSE;
    }

    static gboolean window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        self->m_iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    static gboolean button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        if (self->m_last_press) gdk_event_free(self->m_last_press);
        self->m_last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        return FALSE;  // the page gets the press as well
    }

    // ---- the tray ------------------------------------------------------------------------------
    static app::TrayEvent::Button button_of(guint button) {
        return button == 3 ? app::TrayEvent::Button::Right
               : button == 2 ? app::TrayEvent::Button::Middle
                             : app::TrayEvent::Button::Left;
    }

    static gboolean tray_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        app::TrayEvent e{event->type == GDK_2BUTTON_PRESS ? app::TrayEvent::Type::DoubleClick : app::TrayEvent::Type::Click};
        e.button = button_of(event->button);
        e.state = app::TrayEvent::State::Down;
        app::on_tray_icon_event(*self, e);
        return FALSE;
    }

    static gboolean tray_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        app::TrayEvent e{app::TrayEvent::Type::Click};
        e.button = button_of(event->button);
        e.state = app::TrayEvent::State::Up;
        app::on_tray_icon_event(*self, e);
        return FALSE;
    }

    static void tray_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
        auto* self = static_cast<DesktopHost*>(data);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(GTK_MENU(self->m_tray_menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
};

DesktopHost::DesktopHost(app::Application& app, platform::OpenerBackend& opener) : m_app(app), m_opener(opener) {}

DesktopHost::~DesktopHost() {
    if (m_last_press) gdk_event_free(m_last_press);
}

void DesktopHost::on_gtk_thread(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void DesktopHost::create_main_window() {
    const app::WindowConfig& cfg = m_app.manifest().main_window;

    // Web storage (the page's "app-language" among it) lives under the application data folder,
    // so it survives restarts.
    std::string base;
    if (auto dir = m_app.context().env().data_dir ? m_app.context().env().data_dir() : std::nullopt)
        base = (*dir / "webview").string();
    WebKitWebsiteDataManager* data = base.empty()
        ? webkit_website_data_manager_new_ephemeral()
        : webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                          (base + "/cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // Module scripts load only from a scheme that is secure and CORS-enabled.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {kAppScheme, kAssetScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, kAppScheme, &Callbacks::app_scheme, this, nullptr);
    webkit_web_context_register_uri_scheme(context, kAssetScheme, &Callbacks::asset_scheme, this, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(&Callbacks::ipc_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);

    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "is-controlled-by-automation", automation::offer_main_view(context, &m_view), nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Callbacks::decide_policy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Callbacks::load_changed), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(&Callbacks::button_press), this);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, cfg.title.c_str());
    gtk_window_set_default_size(window, cfg.width, cfg.height);
    GdkGeometry hints{};
    hints.min_width = cfg.min_width;
    hints.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, cfg.resizable);
    if (cfg.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // No native title bar: an empty title bar widget turns on GTK's client-side frame, which
    // keeps the resize edges and the shadow while the page draws its own title bar.
    if (!cfg.decorations) {
        // The widget itself is never shown, so the bar takes no room at all.
        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_no_show_all(bar, TRUE);
        gtk_window_set_titlebar(window, bar);
    }
    if (const auto& icon = m_app.manifest().default_window_icon) {
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height, icon->width * 4);
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&Callbacks::delete_event), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(&Callbacks::configure_event), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&Callbacks::window_state_event), this);

    webkit_web_view_load_uri(m_view, (std::string(kAppOrigin) + cfg.url).c_str());
    if (cfg.visible) gtk_widget_show_all(m_window);
    if (cfg.focus) gtk_window_present(window);
}

int DesktopHost::run() {
    gtk_main();
    return m_exit_code;
}

void DesktopHost::build_tray(const app::TrayConfig& config) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GBytes* bytes = g_bytes_new(config.icon.rgba.data(), config.icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.width,
                                                  config.icon.height, config.icon.width * 4);
    g_bytes_unref(bytes);
    m_tray = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (!m_tray) throw std::runtime_error("the tray icon could not be created");
    gtk_status_icon_set_tooltip_text(m_tray, config.tooltip.c_str());
    gtk_status_icon_set_title(m_tray, config.tooltip.c_str());
    gtk_status_icon_set_name(m_tray, config.tooltip.c_str());

    m_tray_menu = gtk_menu_new();
    for (const app::MenuItem& item : config.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        auto* id = new std::string(item.id);
        g_object_set_data_full(G_OBJECT(entry), "quillora-id", id, [](gpointer p) { delete static_cast<std::string*>(p); });
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
                             auto* self = static_cast<DesktopHost*>(data);
                             const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(mi), "quillora-id"));
                             if (id) app::on_tray_menu_event(*self, *id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_tray_menu), entry);
    }
    gtk_widget_show_all(m_tray_menu);
    // The menu opens on the tray service's menu gesture (a right click), never on a left click.
    g_signal_connect(m_tray, "popup-menu", G_CALLBACK(&Callbacks::tray_popup), this);
    g_signal_connect(m_tray, "button-press-event", G_CALLBACK(&Callbacks::tray_press), this);
    g_signal_connect(m_tray, "button-release-event", G_CALLBACK(&Callbacks::tray_release), this);
    gtk_status_icon_set_visible(m_tray, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void DesktopHost::unminimize_main_window() {
    if (m_window) gtk_window_deiconify(GTK_WINDOW(m_window));
}
void DesktopHost::show_main_window() {
    if (m_window) gtk_widget_show(m_window);
}
void DesktopHost::focus_main_window() {
    if (m_window) gtk_window_present(GTK_WINDOW(m_window));
}
void DesktopHost::hide_window(const std::string& label) {
    if (label != "main" || !m_window) return;
    // Without a system tray that took the icon (no XEmbed tray on this desktop), a hidden window
    // could never be shown again and the program never be quit; it is minimised instead.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool tray_shown = m_tray && gtk_status_icon_is_embedded(m_tray);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (tray_shown)
        gtk_widget_hide(m_window);
    else
        gtk_window_iconify(GTK_WINDOW(m_window));
}

void DesktopHost::request_exit(int code) {
    m_exit_code = code;
    gtk_main_quit();
}

void DesktopHost::emit(std::string_view event, const json::Ordered& payload) {
    // JSON is JavaScript, so the name and the payload go into the call as they are.
    std::string script = "window.__QUILLORA_EVENT__&&window.__QUILLORA_EVENT__(" + json::dump(json::Ordered(event)) +
                         "," + json::dump(payload) + ");";
    on_gtk_thread([this, script = std::move(script)] {
        if (m_view) webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void DesktopHost::minimize(const std::string&) { gtk_window_iconify(GTK_WINDOW(m_window)); }
void DesktopHost::maximize(const std::string&) { gtk_window_maximize(GTK_WINDOW(m_window)); }
void DesktopHost::toggle_maximize(const std::string&) {
    if (gtk_window_is_maximized(GTK_WINDOW(m_window)))
        gtk_window_unmaximize(GTK_WINDOW(m_window));
    else
        gtk_window_maximize(GTK_WINDOW(m_window));
}
bool DesktopHost::is_maximized(const std::string&) { return gtk_window_is_maximized(GTK_WINDOW(m_window)); }
bool DesktopHost::is_minimized(const std::string&) { return m_iconified; }
bool DesktopHost::is_visible(const std::string&) { return gtk_widget_get_visible(m_window); }
bool DesktopHost::is_focused(const std::string&) { return gtk_window_is_active(GTK_WINDOW(m_window)); }

void DesktopHost::start_dragging(const std::string&) {
    if (!m_last_press) return;
    const GdkEventButton& press = m_last_press->button;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
}

void DesktopHost::request_close(const std::string& label) {
    // The same path as the system's close command: the window-event handler hides it.
    app::on_window_event(*this, label, app::WindowEvent::CloseRequested);
}

void DesktopHost::show(const std::string&) { gtk_widget_show(m_window); }
void DesktopHost::set_always_on_top(const std::string&, bool on_top) { gtk_window_set_keep_above(GTK_WINDOW(m_window), on_top); }

platform::WindowBackend::Size DesktopHost::inner_size(const std::string&) {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
    const int scale = gtk_widget_get_scale_factor(m_window);
    return {w * scale, h * scale};
}

double DesktopHost::scale_factor(const std::string&) { return gtk_widget_get_scale_factor(m_window); }

void DesktopHost::restart() {
    char self_path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self_path, sizeof self_path - 1);
    if (n > 0) {
        self_path[n] = '\0';
        char* argv[] = {self_path, nullptr};
        pid_t pid = 0;
        ::posix_spawn(&pid, self_path, nullptr, nullptr, argv, environ);
    }
    request_exit(0);
}

void DesktopHost::run_probe() {
    // The page itself calls an own command through its bridge, exactly as its modules do.
    static const char* body =
        "const d = window.__QUILLORA__;"
        "const reply = await window.webkit.messageHandlers.ipc.postMessage("
        "  JSON.stringify({cmd: 'get_system_info', args: {}, key: d.key}));"
        "const assets = {};"
        "if (asset) for (const range of ['', 'bytes=2-5', 'bytes=100000-']) {"
        "  try {"
        "    const res = await fetch(window.__QUILLORA_ASSET__(asset), {headers: range ? {Range: range} : {}});"
        "    assets[range || 'whole'] = {status: res.status, body: await res.text(), range: res.headers.get('Content-Range')};"
        "  } catch (e) { assets[range || 'whole'] = String(e); }"
        "}"
        "const post = async (cmd, key) => JSON.parse(await window.webkit.messageHandlers.ipc.postMessage("
        "  JSON.stringify({cmd, args: {}, key})));"
        "const calls = {"
        "  version: await post('plugin:app|version', d.key),"
        "  show: await post('plugin:window|show', d.key),"
        "  wrongKey: await post('get_system_info', 'not-the-key')};"
        "const stored = window.localStorage.getItem('quillora-probe');"
        "window.localStorage.setItem('quillora-probe', 'kept');"
        "if (asset) window.location.href = window.__QUILLORA_ASSET__(asset);"
        "await new Promise((resolve) => setTimeout(resolve, 500));"
        "return JSON.stringify({reply: JSON.parse(reply), width: window.innerWidth, height: window.innerHeight, assets, stored,"
        "  calls, location: window.location.href});";
    // The address of a local file is formed as the page's convertFileSrc forms it.
    static const char* address = "window.__QUILLORA_ASSET__ = (p) => 'asset://localhost/' + encodeURIComponent(p);";
    webkit_web_view_evaluate_javascript(m_view, address, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "asset", "s", m_probe_asset.c_str());
    webkit_web_view_call_async_javascript_function(
        m_view, body, -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<DesktopHost*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::string text;
            if (value) {
                gchar* s = jsc_value_to_string(value);
                text = s ? s : "";
                g_free(s);
                g_object_unref(value);
            } else {
                json::Ordered failure = json::Ordered::object();
                failure["probe_error"] = error ? error->message : "unknown";
                text = json::dump(failure);
                if (error) g_error_free(error);
            }
            const std::string temp = self->m_probe_file + ".tmp";
            std::ofstream(temp) << text << '\n';
            std::rename(temp.c_str(), self->m_probe_file.c_str());
        },
        this);
}

}  // namespace quillora::hosts
