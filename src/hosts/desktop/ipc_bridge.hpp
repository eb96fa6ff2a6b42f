#pragma once
// The page's way to the back end in the desktop: the WebKit script message handler "ipc" with
// replies, and back-end events pushed into the page with a script call.
//
// Each message is a JSON text {cmd, args, key}; its reply is a JSON text {status, value} with
// the status "ok", "error" or "refused" (both read and written by the IPC core,
// platform/ipc_message). An answer too large for a quick script-message reply is kept by the
// loopback server instead, and the reply {"status": "fetch", "value": PATH} tells the page where
// to fetch the same {status, value} text once.

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/context.hpp"
#include "commands/dispatcher.hpp"
#include "core/json_read.hpp"
#include "hosts/desktop/gobject_ptr.hpp"
#include "hosts/desktop/gtk_thread.hpp"
#include "platform/ipc_router.hpp"

extern "C" {
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
}

namespace quillora::hosts {

class LoopbackServer;

/// Answers from this size on go through the loopback server when it runs.
inline constexpr std::size_t kFetchedReplySize = std::size_t{256} * 1024;

/// Where back-end events go in the desktop: into the page of the view, once there is one (events
/// before that are dropped, as no page listens yet). From any thread, delivered in order on the
/// GTK thread.
class PageEvents final : public commands::EventSink {
public:
    /// On the GTK thread.
    void set_view(WebKitWebView* view) { m_view = view; }
    void emit(std::string_view event, const json::Ordered& payload) override;

private:
    WebKitWebView* m_view = nullptr;  // read and written on the GTK thread only
};

class IpcBridge {
public:
    /// `server` may be null or not running (no loopback route: every answer goes back as a
    /// message reply).
    IpcBridge(platform::IpcRouter& router, LoopbackServer* server, std::string own_origin)
        : m_router(router), m_server(server), m_own_origin(std::move(own_origin)) {}

    /// Registers the handler on `content` before the view is created; `view` is set once it
    /// exists (the own-origin check and events need it).
    void attach(WebKitUserContentManager* content);
    void set_view(WebKitWebView* view) { m_view = view; }
    /// Disconnects the handler; messages after this are not read.
    void detach() { m_message.disconnect(); }

private:
    struct Callbacks;

    platform::IpcRouter& m_router;
    LoopbackServer* m_server;
    std::string m_own_origin;  ///< "quillora://localhost/"
    WebKitWebView* m_view = nullptr;
    SignalConnection m_message;
};

}  // namespace quillora::hosts
