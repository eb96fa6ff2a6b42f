#pragma once
// What the program hands to command bodies: the application-wide state and one request's view
// of it, which services take as their ServiceContext.

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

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
    using Later = std::vector<std::function<void()>>;

    /// `later`, when given, collects the work a body leaves for after its answer (the dispatcher
    /// runs it once the reply has gone); without it that work runs at once.
    CommandContext(AppContext& app, std::string_view command, std::shared_ptr<db::DbState> state,
                   Later* later = nullptr)
        : m_app(app), m_command(command), m_state(std::move(state)), m_later(later) {}

    [[nodiscard]] db::DbState& state() const override { return *m_state; }
    [[nodiscard]] const Environment& env() const noexcept override { return m_app.env(); }
    [[nodiscard]] EventSink& events() const noexcept override { return m_app.events(); }
    [[nodiscard]] AppContext& app() const noexcept { return m_app; }
    [[nodiscard]] std::string_view command() const noexcept { return m_command; }
    void after_answer(std::function<void()> work) const override {
        if (m_later) m_later->push_back(std::move(work));
        else work();
    }

private:
    AppContext& m_app;
    std::string_view m_command;
    std::shared_ptr<db::DbState> m_state;
    Later* m_later;
};

}  // namespace quillora::commands
