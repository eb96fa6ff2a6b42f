/*
 * Builds each test's application from parts whose order matters: TempDir supplies the data folder,
 * make_env turns TestApp's own fields into the environment's callbacks (trace, sleep, clock,
 * random bytes), and the constructor then opens and migrates a database in that folder and hands
 * it to the context. Every callback writes into TestApp under its one mutex, so a test reads
 * traces and sleeps back from the same object. Commands run through the dispatcher asynchronously;
 * call blocks on a promise until the reply arrives, and ok adds a test expectation on top of call.
 */
#pragma once
// A test's application: a temporary data folder, a migrated database, recorded events and trace
// lines, a fake clock and sleeper, and a dispatcher over the real command table.

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "database/schema.hpp"

namespace quillora::testing_support {

class TempDir {
public:
    // The name joins two draws of random_device, so parallel test processes get separate folders.
    TempDir() {
        std::random_device rd;
        m_path =
            std::filesystem::temp_directory_path() / ("quillora-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted because each copy would remove the same folder when destroyed.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct RecordedEvent {
    std::string name;
    json::Ordered payload;
};

class RecordingSink final : public commands::EventSink {
public:
    void emit(std::string_view event, const json::Ordered& payload) override {
        std::lock_guard guard(m_mutex);
        m_events.push_back({std::string(event), payload});
    }
    // Returns a copy taken under the lock, so the caller can read it while emit keeps appending.
    std::vector<RecordedEvent> events() const {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

struct TestApp {
    TempDir dir;
    RecordingSink sink;
    std::vector<std::string> traces;
    // The sleep callback records each delay instead of waiting, so retrying code runs at once and
    // the test can check the delays it asked for.
    std::vector<std::chrono::milliseconds> sleeps;
    // The clock callback returns whatever this holds when called, so a test moves time by
    // assigning to it.
    std::int64_t now = 1'700'000'000;
    std::mutex mutex;
    // Declared after dir, sink and mutex, which make_env's callbacks and the context use;
    // dispatcher comes next because it is built from context.
    commands::AppContext context;
    commands::Dispatcher dispatcher;
    std::shared_ptr<db::DbState> state;

    explicit TestApp(std::shared_ptr<const SecretProtector> protector = nullptr,
                     commands::ServiceEndpoint service = {"http://127.0.0.1:5504", ""},
                     services::HttpTimeouts http_timeouts = {})
        : context(make_env(std::move(service), http_timeouts), sink), dispatcher(commands::all_commands(), context) {
        // The database is opened only in the constructor body, after dir exists, and is migrated
        // before the context sees it.
        auto conn = db::open_database((dir.path() / "app.db").string());
        db::migrate(conn);
        state = std::make_shared<db::DbState>(std::move(conn), std::move(protector));
        context.manage(state);
    }

    /// Calls a command and waits for its answer.
    commands::Reply call(const std::string& name, const json::Ordered& args = json::Ordered::object()) {
        return call_raw(name, json::Node::from_json(args));
    }
    commands::Reply call_raw(const std::string& name, json::Node args) {
        // The promise is held by a shared_ptr that the reply callback copies, so it stays alive
        // for as long as the dispatcher keeps that callback.
        auto promise = std::make_shared<std::promise<commands::Reply>>();
        auto future = promise->get_future();
        if (!dispatcher.invoke(name, std::move(args),
                               [promise](commands::Reply r) { promise->set_value(std::move(r)); }))
            return {commands::Reply::Kind::NotFound, "Command " + name + " not found"};
        // Waits with no time limit until the reply callback has set the value.
        return future.get();
    }
    /// The JSON value of a successful reply; fails the test otherwise.
    json::Ordered ok(const std::string& name, const json::Ordered& args = json::Ordered::object());

private:
    commands::Environment make_env(commands::ServiceEndpoint service, services::HttpTimeouts http_timeouts) {
        commands::Environment env;
        env.http_timeouts = http_timeouts;
        env.data_dir = [this] { return std::optional<std::filesystem::path>(dir.path()); };
        env.service = std::move(service);
        env.trace = [this](std::string_view line) {
            std::lock_guard guard(mutex);
            traces.emplace_back(line);
        };
        env.sleep = [this](std::chrono::milliseconds ms) {
            std::lock_guard guard(mutex);
            sleeps.push_back(ms);
        };
        env.unix_now = [this] { return now; };
        env.random_bytes = [](unsigned char* out, std::size_t n) {
            // Deterministic bytes: byte i is i*7+1 cut to 8 bits, so 1, 8, 15, … and byte 37 gives
            // 260, which is 4.
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 7 + 1);
        };
        return env;
    }
};

}  // namespace quillora::testing_support

#include <gtest/gtest.h>

inline quillora::json::Ordered quillora::testing_support::TestApp::ok(const std::string& name,
                                                                      const json::Ordered& args) {
    commands::Reply reply = call(name, args);
    // A non-fatal check, so the test goes on after a failed reply; the reply's body is printed
    // with the command's name.
    EXPECT_EQ(reply.kind, commands::Reply::Kind::Ok) << name << ": " << reply.body;
    // On failure returns a JSON null rather than parsing an error body.
    if (reply.kind != commands::Reply::Kind::Ok) return nullptr;
    return json::Ordered::parse(reply.body);
}
