#include "app/application.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "database/schema.hpp"
#include "services/audio_cache.hpp"
#include "services/http_client.hpp"
#include "os/key_file_protector.hpp"
#include "os/logging.hpp"
#include "os/paths.hpp"
#include "core/private_files.hpp"
#include "platform/permissions.hpp"

namespace quillora::app {

Application::Application(commands::Environment env, os::InvokeKey key, Manifest manifest,
                         const platform::AccessList& acl, commands::EventSink& events)
    : m_manifest(std::move(manifest)),
      m_key(std::move(key)),
      m_context(std::move(env), events),
      m_dispatcher(commands::all_commands(), m_context),
      m_router(m_key, m_dispatcher, m_plugins, acl) {}

void setup_app(Application& app, Host& host) {
    const auto& env = app.context().env();
    std::optional<std::filesystem::path> dir = env.data_dir ? env.data_dir() : std::nullopt;
    if (!dir) throw std::runtime_error("unknown path: the application data folder cannot be resolved");
    std::error_code ec;
    files::create_private_folders(*dir, ec);
    if (ec) throw AppError::io(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    // A profile that an earlier version made readable by everyone is the user's alone again.
    files::make_private_tree(*dir);

    const std::filesystem::path db_path = *dir / "app.db";
    // A new database is made readable by the user alone; SQLite gives its -wal and -shm files the
    // database's mode.
    if (const int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    std::optional<db::Connection> opened;
    try {
        opened.emplace(db::open_database(db_path.string()));
        db::migrate(*opened, [](const std::string& line) { logging::info(logging::kSchemaTarget, line); });
    } catch (const AppError& e) {
        // The text names the file, so that the user knows which one is damaged or too new.
        throw AppError(e.kind(), e.detail() + " (" + db_path.string() + ")");
    }
    db::Connection conn = std::move(*opened);
    logging::info(logging::kAppTarget, "数据库初始化完成: " + db_path.string());

    std::shared_ptr<const SecretProtector> protector;
    if (auto config = os::app_config_dir())
        protector = std::make_shared<os::KeyFileProtector>(*config / "credential.key");
    auto state = std::make_shared<db::DbState>(std::move(conn), std::move(protector));
    // What downloads of a killed run left behind goes before any new one starts.
    services::remove_unfinished_downloads(*state, dir);
    app.context().manage(std::move(state));

    TrayConfig tray;
    tray.menu = {{"show", "显示窗口", true}, {"quit", "退出", true}};
    if (!app.manifest().default_window_icon) throw std::runtime_error("应用图标未配置");
    tray.icon = *app.manifest().default_window_icon;
    tray.tooltip = app.manifest().product_name;
    tray.menu_on_left_click = false;
    host.build_tray(tray);
    logging::info(logging::kAppTarget, "系统托盘初始化完成");
}

namespace {
void bring_back(Host& host) {
    if (!host.has_main_window()) return;
    // Each call is made whatever the one before it did; failures are not reported.
    try {
        host.unminimize_main_window();
    } catch (...) {}
    try {
        host.show_main_window();
    } catch (...) {}
    try {
        host.focus_main_window();
    } catch (...) {}
}
}  // namespace

void on_tray_menu_event(Host& host, std::string_view id) {
    if (id == "show") bring_back(host);
    else if (id == "quit") host.request_exit(0);
}

void on_tray_icon_event(Host& host, const TrayEvent& event) {
    if (event.type == TrayEvent::Type::Click && event.button == TrayEvent::Button::Left &&
        event.state == TrayEvent::State::Up)
        bring_back(host);
}

bool on_window_event(Host& host, const std::string& window, WindowEvent event) {
    if (event != WindowEvent::CloseRequested) return false;
    try {
        host.hide_window(window);
    } catch (...) {}
    return true;
}

void fatal_error(const std::string& text) {
    std::fprintf(stderr, "fatal: %s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

std::unique_ptr<Application> assemble_application(commands::ServiceEndpoint service, commands::EventSink& events) {
    std::optional<os::InvokeKey> key;
    try {
        key = os::InvokeKey::generate();
    } catch (const std::exception& e) {
        fatal_error(std::string("cannot draw the invoke key: ") + e.what());
    }
    Manifest manifest;
    try {
        manifest = build_manifest_on_thread();
    } catch (const std::exception& e) {
        fatal_error(e.what());
    }
    // The log and the credential key's folders are the user's alone, as the data folder is
    // (setup_app): made so, or made so again.
    for (const auto& folder : {os::app_log_dir(), os::app_config_dir()}) {
        if (!folder) continue;
        std::error_code ec;
        files::create_private_folders(*folder, ec);
        // The log's folder lies in a folder of the program's own (com.brelwin.tauri/logs).
        files::make_private_tree(folder == os::app_log_dir() ? folder->parent_path() : *folder);
    }
    logging::install(os::app_log_dir());
    static const platform::WindowPermissions permissions;
    return std::make_unique<Application>(production_environment(std::move(service)), std::move(*key),
                                         std::move(manifest), permissions, events);
}

commands::Environment production_environment(commands::ServiceEndpoint service) {
    commands::Environment env;
    env.data_dir = [] { return os::app_data_dir(); };
    env.service = std::move(service);
    // The service's traces carry reply bodies (the profile, the e-mail address) and search words:
    // they go to the log at debug level, below what the log passes, never to standard output.
    env.trace = [](std::string_view line) { logging::debug(logging::kHttpTarget, line); };
    env.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    env.unix_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    env.random_bytes = [](unsigned char* out, std::size_t n) { os::system_random_bytes(out, n); };
    return env;
}

std::string service_base_for_page(Application& app) {
    try {
        return services::normalize_base_url(app.context().env().service.base_url);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quillora::app
