#include "commands/dispatcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quillora::commands {

Reply Reply::error(const ErrorPayload& payload) { return {Kind::Error, json::dump(records::value_of(payload))}; }

namespace {
template <class V>
ArgSpec from_kind(std::string_view key, json::Kind<V> kind) {
    const bool required = !kind.when_missing;
    return {key, required,
            [read = kind.read](const json::Node& value) -> std::any { return read(value, json::Context()); },
            kind.type};
}
}  // namespace

ArgSpec ArgSpec::text(std::string_view key) { return from_kind(key, json::kinds::text()); }
ArgSpec ArgSpec::optional_text(std::string_view key) { return from_kind(key, json::kinds::optional_text()); }
ArgSpec ArgSpec::optional_int(std::string_view key) { return from_kind(key, json::kinds::optional_i64()); }
ArgSpec ArgSpec::text_list(std::string_view key) { return from_kind(key, json::kinds::text_list()); }

struct Dispatcher::Pool {
    asio::thread_pool pool;
    explicit Pool(std::size_t threads) : pool(threads) {}
};

// One thread that runs its tasks one at a time, in the order posted.
struct Dispatcher::Lane {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread;

    Lane() : thread([this] { loop(); }) {}
    ~Lane() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard guard(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }
    /// Returns once everything posted before has run.
    void wait_idle() {
        std::mutex done_mutex;
        std::condition_variable done_wake;
        bool done = false;
        post([&] {
            std::lock_guard guard(done_mutex);
            done = true;
            done_wake.notify_one();
        });
        std::unique_lock guard(done_mutex);
        done_wake.wait(guard, [&] { return done; });
    }
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(mutex);
                wake.wait(guard, [this] { return stopping || !tasks.empty(); });
                // What was posted before the stop still runs, so every request is answered.
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

Dispatcher::Dispatcher(std::vector<CommandRow> rows, AppContext& app) : m_rows(std::move(rows)), m_app(app) {}

Dispatcher::~Dispatcher() {
    m_lane.reset();
    drain();
}

const CommandRow* Dispatcher::find(std::string_view name) const {
    for (const CommandRow& row : m_rows)
        if (row.name == name) return &row;
    return nullptr;
}

std::vector<std::string_view> Dispatcher::names() const {
    std::vector<std::string_view> out;
    for (const CommandRow& row : m_rows) out.push_back(row.name);
    return out;
}

bool Dispatcher::invoke(const std::string& name, json::Node args, const Resolver& resolver) {
    const CommandRow* row = find(name);
    if (!row) return false;
    if (m_lane) {
        // Behind every synchronous request before it, whatever its own mode.
        if (row->mode == RunMode::Sync)
            m_lane->post([this, row, args = std::move(args), resolver] { run(*row, args, resolver); });
        else
            m_lane->post([this, row, args = std::move(args), resolver]() mutable {
                start_async(*row, std::move(args), resolver);
            });
        return true;
    }
    if (row->mode == RunMode::Sync) {
        run(*row, args, resolver);
        return true;
    }
    start_async(*row, std::move(args), resolver);
    return true;
}

void Dispatcher::run_sync_rows_in_order_off_caller() {
    if (!m_lane) m_lane = std::make_unique<Lane>();
}

void Dispatcher::start_async(const CommandRow& row, json::Node args, const Resolver& resolver) {
    // Each pool is started by its first request. The hosts start requests from one thread, but
    // nothing else has to: two threads that each started a pool would replace one, and its posted
    // work with it, so the start is guarded. The service's calls spend their time waiting on the
    // service (up to its time-outs and retry waits), not computing, so their pool is sized for
    // waiting: a few slow replies must not keep every other call waiting behind them. Local work
    // has its own few threads, which no wait on the service can take.
    std::lock_guard lock(m_pools_mutex);
    std::unique_ptr<Pool>& pool = row.mode == RunMode::Local ? m_local_pool : m_service_pool;
    if (!pool) pool = std::make_unique<Pool>(row.mode == RunMode::Local ? kLocalWorkers : kServiceWorkers);
    asio::post(pool->pool, [this, row = &row, args = std::move(args), resolver] { run(*row, args, resolver); });
}

void Dispatcher::drain() {
    // The lane first: what it still holds may start asynchronous tasks.
    if (m_lane) m_lane->wait_idle();
    // Joined outside the guard, in place: a task may start another request while its pool
    // finishes, and that request runs in the same pool before the join returns.
    for (std::unique_ptr<Pool>* pool : {&m_service_pool, &m_local_pool}) {
        Pool* finishing = nullptr;
        {
            std::lock_guard lock(m_pools_mutex);
            finishing = pool->get();
        }
        if (!finishing) continue;
        finishing->pool.join();
        std::lock_guard lock(m_pools_mutex);
        pool->reset();
    }
}

void Dispatcher::run(const CommandRow& row, const json::Node& args, const Resolver& resolver) {
    Reply reply{Reply::Kind::Ok, "null"};
    CommandContext::Later later;
    // Outlives the reply: what the body left for after its answer still runs in this context.
    std::optional<CommandContext> ctx;
    try {
        std::shared_ptr<db::DbState> state;
        if (row.uses_state) {
            state = m_app.state();
            if (!state)
                throw ArgumentError("state not managed for field `state` on command `" + std::string(row.name) +
                                    "`. You must call `.manage()` before using this command");
        }
        Args values;
        for (const ArgSpec& spec : row.args) {
            std::string problem;
            try {
                // A key given twice is refused, as a record refuses its repeated fields.
                const json::Node* value = args.is_object() ? args.find(spec.key) : nullptr;
                if (value) {
                    values.add(spec.key, spec.read(*value));
                    continue;
                }
                if (spec.required) {
                    problem = "command " + std::string(row.name) + " missing required key " + std::string(spec.key);
                } else {
                    values.add(spec.key, spec.read(json::Node{}));
                    continue;
                }
            } catch (const json::Error& e) {
                problem = e.what();
            }
            throw ArgumentError("invalid args `" + std::string(spec.key) + "` for command `" + std::string(row.name) +
                                "`: " + problem);
        }
        ctx.emplace(m_app, row.name, std::move(state), &later);
        reply = {Reply::Kind::Ok, row.body(*ctx, values).take()};
    } catch (const ArgumentError& e) {
        reply = Reply::refused(e.text());
    } catch (const AppError& e) {
        reply = Reply::error(e.payload());
    } catch (const CommandFailure& e) {
        reply = Reply::error(e.payload());
    } catch (const json::Error& e) {
        reply = Reply::error(AppError::json(e.what()).payload());
    } catch (const std::exception& e) {
        reply = Reply::error(AppError::custom(e.what()).payload());
    } catch (...) {
        reply = Reply::error(AppError::custom("unknown failure").payload());
    }
    try {
        resolver(std::move(reply));
    } catch (...) {
        // The host could not deliver the answer (its page is gone); nothing is left to tell.
    }
    // On this thread, so that a drain still waits for it; it has no one left to tell of a failure.
    for (std::function<void()>& work : later) {
        try {
            work();
        } catch (...) {}
    }
}

}  // namespace quillora::commands
