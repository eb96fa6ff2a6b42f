#pragma once
// What the program hands to command bodies: the shared database state, the event sink, the
// per-user folders and the things tests must control (clock, sleeper, random bytes, traces,
// the service endpoint).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_read.hpp"
#include "database/db_state.hpp"

namespace quillora::commands {

/// Where back-end events go: the host delivers them to the page's listeners in order.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const json::Ordered& payload) = 0;
};

/// The online service the client talks to.
struct ServiceEndpoint {
    std::string base_url;    ///< before normalisation
    std::string public_key;  ///< Base64 of the RSA public key (DER, SubjectPublicKeyInfo)
};

/// Everything outside the process that a command may touch, injectable for tests.
struct Environment {
    /// The per-user application data folder (holds app.db); none when it cannot be resolved.
    std::function<std::optional<std::filesystem::path>()> data_dir;
    ServiceEndpoint service;
    /// HTTP trace lines ("[http] ..."), one call per line, without the line break.
    std::function<void(std::string_view)> trace;
    std::function<void(std::chrono::milliseconds)> sleep;
    /// Seconds since the Unix epoch.
    std::function<std::int64_t()> unix_now;
    /// Fills the buffer from the system's random source. Throws AppError on failure.
    std::function<void(unsigned char*, std::size_t)> random_bytes;
};

/// Application-wide state shared by every command: one per process.
class AppContext {
public:
    AppContext(Environment env, EventSink* events) : m_env(std::move(env)), m_events(events) {}

    [[nodiscard]] const Environment& env() const noexcept { return m_env; }
    [[nodiscard]] EventSink& events() const { return *m_events; }
    void set_events(EventSink* events) { m_events = events; }

    /// Registers the shared database state; a second registration is dropped and the first kept.
    void manage(std::shared_ptr<db::DbState> state) {
        std::lock_guard guard(m_mutex);
        if (!m_state) m_state = std::move(state);
    }
    [[nodiscard]] std::shared_ptr<db::DbState> state() const {
        std::lock_guard guard(m_mutex);
        return m_state;
    }

private:
    Environment m_env;
    EventSink* m_events;
    mutable std::mutex m_mutex;
    std::shared_ptr<db::DbState> m_state;
};

/// One request's view of the application.
class CommandContext {
public:
    CommandContext(AppContext& app, std::string_view command, std::shared_ptr<db::DbState> state)
        : m_app(app), m_command(command), m_state(std::move(state)) {}

    [[nodiscard]] db::DbState& state() const { return *m_state; }
    [[nodiscard]] AppContext& app() const noexcept { return m_app; }
    [[nodiscard]] const Environment& env() const noexcept { return m_app.env(); }
    [[nodiscard]] std::string_view command() const noexcept { return m_command; }

private:
    AppContext& m_app;
    std::string_view m_command;
    std::shared_ptr<db::DbState> m_state;
};

}  // namespace quillora::commands
