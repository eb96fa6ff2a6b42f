#pragma once
// What the program hands to command bodies: the application-wide state and one request's view
// of it, which services take as their ServiceContext.

#include <memory>
#include <mutex>
#include <string_view>

#include "database/db_state.hpp"
#include "services/context.hpp"

namespace quillora::commands {

using EventSink = services::EventSink;
using ServiceEndpoint = services::ServiceEndpoint;
using Environment = services::Environment;

/// Application-wide state shared by every command: one per process. Its event sink is given at
/// construction and outlives it, so a command can send events from its first run on.
class AppContext {
public:
    AppContext(Environment env, EventSink& events) : m_env(std::move(env)), m_events(events) {}

    [[nodiscard]] const Environment& env() const noexcept { return m_env; }
    [[nodiscard]] EventSink& events() const noexcept { return m_events; }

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
    EventSink& m_events;
    mutable std::mutex m_mutex;
    std::shared_ptr<db::DbState> m_state;
};

/// One request's view of the application.
class CommandContext final : public services::ServiceContext {
public:
    CommandContext(AppContext& app, std::string_view command, std::shared_ptr<db::DbState> state)
        : m_app(app), m_command(command), m_state(std::move(state)) {}

    [[nodiscard]] db::DbState& state() const override { return *m_state; }
    [[nodiscard]] const Environment& env() const noexcept override { return m_app.env(); }
    [[nodiscard]] EventSink& events() const noexcept override { return m_app.events(); }
    [[nodiscard]] AppContext& app() const noexcept { return m_app; }
    [[nodiscard]] std::string_view command() const noexcept { return m_command; }

private:
    AppContext& m_app;
    std::string_view m_command;
    std::shared_ptr<db::DbState> m_state;
};

}  // namespace quillora::commands
