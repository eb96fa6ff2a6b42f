#include "hosts/desktop/ipc_bridge.hpp"

#include <webkit2/webkit2.h>

#include "hosts/desktop/loopback_server.hpp"
#include "platform/ipc_message.hpp"

namespace quillora::hosts {

using commands::Reply;

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One message waiting for its reply; released on the GTK thread once the reply is sent.
struct PendingReply {
    JSCContext* context;
    WebKitScriptMessageReply* reply;
    PendingReply(JSCContext* c, WebKitScriptMessageReply* r)
        : context(static_cast<JSCContext*>(g_object_ref(c))), reply(webkit_script_message_reply_ref(r)) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    void send(const std::string& text) {
        JSCValue* answer = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
    }
};

}  // namespace

struct IpcBridge::Callbacks {
    static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
        auto* self = static_cast<IpcBridge*>(data);
        auto* pending = new PendingReply(jsc_value_get_context(value), reply);
        LoopbackServer* server = self->m_server;
        // The resolver is called exactly once, from whichever thread finished the command. The
        // reply text is built there, so a large answer costs the GTK thread nothing.
        commands::Resolver resolver = [pending, server](Reply r) {
            std::string text = platform::reply_envelope(std::move(r));
            if (server && !server->address().empty() && text.size() >= kFetchedReplySize) {
                json::Ordered route = json::Ordered::object();
                route["status"] = "fetch";
                route["value"] = server->address() + server->keep_reply(std::move(text));
                text = json::dump(route);
            }
            on_gtk_thread([pending, text = std::move(text)] {
                pending->send(text);
                delete pending;
            });
        };

        if (!jsc_value_is_string(value)) {
            resolver(Reply::refused("the IPC message must be a JSON text"));
            return TRUE;
        }
        gchar* text = jsc_value_to_string(value);
        const std::string message = text ? text : "";
        g_free(text);
        auto read = platform::read_ipc_request(message, platform::KeyPlace::InMessage);
        if (const Reply* refused = std::get_if<Reply>(&read)) {
            resolver(*refused);
            return TRUE;
        }
        platform::IpcRequest ipc = std::move(std::get<platform::IpcRequest>(read));
        ipc.window = "main";
        // Navigation never leaves the application scheme, so every frame that can post here is
        // one of the application's own pages; the main frame is checked once more here.
        const char* uri = self->m_view ? webkit_web_view_get_uri(self->m_view) : nullptr;
        ipc.own_origin = uri && starts_with(uri, self->m_own_origin);
        self->m_router.handle(std::move(ipc), resolver);
        return TRUE;
    }
};

void IpcBridge::attach(WebKitUserContentManager* content) {
    m_message =
        SignalConnection(content, "script-message-with-reply-received::ipc", G_CALLBACK(&Callbacks::message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
}

void PageEvents::emit(std::string_view event, const json::Ordered& payload) {
    // JSON is JavaScript, so the name and the payload go into the call as they are.
    std::string script = "window.__QUILLORA_EVENT__&&window.__QUILLORA_EVENT__(" + json::dump(json::Ordered(event)) +
                         "," + json::dump(payload) + ");";
    on_gtk_thread([this, script = std::move(script)] {
        if (m_view)
            webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    });
}

}  // namespace quillora::hosts
