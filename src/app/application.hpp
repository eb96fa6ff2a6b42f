#pragma once
// The assembled application, shared by the desktop and the browser host: the manifest, the
// invoke key, the plugins in their order, the command dispatcher and the IPC router. A host
// creates the window, runs the event loop and calls setup_app once the window exists.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/manifest.hpp"
#include "commands/context.hpp"
#include "commands/dispatcher.hpp"
#include "platform/ipc_router.hpp"
#include "platform/plugin.hpp"
#include "platform/plugins/resources.hpp"
#include "os/random.hpp"

namespace quillora::app {

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

struct TrayConfig {
    Icon icon;
    std::string tooltip;
    std::vector<MenuItem> menu;
    bool menu_on_left_click = false;
};

/// Tray events as the hosts report them.
struct TrayEvent {
    enum class Type { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { Left, Right, Middle };
    enum class State { Up, Down };
    Type type;
    Button button = Button::Left;
    State state = State::Up;
};

enum class WindowEvent { CloseRequested, Resized, Moved, Focused, Other };

/// What the setup hook and the tray need from the host.
class Host {
public:
    virtual ~Host() = default;
    /// Builds the tray icon. Throws std::runtime_error with the tray service's text on failure.
    virtual void build_tray(const TrayConfig& config) = 0;
    /// Window "main": false when it does not exist.
    virtual bool has_main_window() = 0;
    virtual void unminimize_main_window() = 0;
    virtual void show_main_window() = 0;
    virtual void focus_main_window() = 0;
    virtual void hide_window(const std::string& label) = 0;
    /// Ends the event loop; the process exits with the code.
    virtual void request_exit(int code) = 0;
};

class Application {
public:
    /// `events` is where back-end events go (the host's way into the page); it must outlive the
    /// application.
    Application(commands::Environment env, os::InvokeKey key, Manifest manifest, const platform::AccessList& acl,
                commands::EventSink& events);

    [[nodiscard]] commands::AppContext& context() noexcept { return m_context; }
    [[nodiscard]] commands::Dispatcher& dispatcher() noexcept { return m_dispatcher; }
    [[nodiscard]] platform::PluginRegistry& plugins() noexcept { return m_plugins; }
    [[nodiscard]] platform::IpcRouter& router() noexcept { return m_router; }
    [[nodiscard]] const Manifest& manifest() const noexcept { return m_manifest; }
    [[nodiscard]] const os::InvokeKey& key() const noexcept { return m_key; }
    /// Resources the pages hold by id (loaded stores).
    [[nodiscard]] platform::ResourceTable& resources() noexcept { return m_resources; }

private:
    Manifest m_manifest;
    os::InvokeKey m_key;
    commands::AppContext m_context;
    commands::Dispatcher m_dispatcher;
    platform::PluginRegistry m_plugins;
    platform::ResourceTable m_resources;
    platform::IpcRouter m_router;
};

/// The plugin names in registration order.
inline constexpr std::string_view kPluginOrder[] = {"opener",       "store",           "log",   "updater", "process",
                                                    "notification", "global-shortcut", "dialog"};

/// Runs once on the main thread after window "main" exists: creates the data folder, opens and
/// migrates app.db, registers the shared database state and builds the tray. Throws
/// std::exception whose what() is the error text; any failure is fatal to the caller.
void setup_app(Application& app, Host& host);

void on_tray_menu_event(Host& host, std::string_view id);
void on_tray_icon_event(Host& host, const TrayEvent& event);
/// Returns true when the event's default action (closing) must be prevented.
bool on_window_event(Host& host, const std::string& window, WindowEvent event);

/// Ends the process at once with a fatal error: the text on standard error, exit code 1.
[[noreturn]] void fatal_error(const std::string& text);

/// The start-up both hosts share, in order: the run's invoke key, the manifest on its own thread,
/// the log output, then the application over the built-in window permissions, its events going
/// to `events`. Every failure is fatal (fatal_error; a failed manifest exits with 101).
[[nodiscard]] std::unique_ptr<Application> assemble_application(commands::ServiceEndpoint service,
                                                                commands::EventSink& events);

/// The online service's base address as the page receives it in its bridge settings (normalised;
/// empty when the configured address is not usable).
[[nodiscard]] std::string service_base_for_page(Application& app);

/// The production environment: real folders, clock, random source, standard-output traces.
[[nodiscard]] commands::Environment production_environment(commands::ServiceEndpoint service);

}  // namespace quillora::app
