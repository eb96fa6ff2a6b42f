#pragma once
// The command dispatcher: a table of rows (name, run mode, argument kinds, body).
//
// A synchronous row has its arguments read and its body run on the calling (main) thread; an
// asynchronous row is moved whole onto a worker pool that starts with the first such request,
// and reads its arguments there. Every request is answered exactly once through its Resolver:
// with the value, with an ErrorPayload, or with the IPC layer's plain-text refusal.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.hpp"
#include "core/json_read.hpp"

namespace quillora::commands {

enum class RunMode { Sync, Async };

/// What a request is answered with.
struct Reply {
    enum class Kind {
        Ok,         ///< body: the JSON value
        Error,      ///< body: the ErrorPayload as JSON
        Refused,    ///< body: the IPC layer's plain text (bad argument, unknown name, ACL)
        NotFound,   ///< body: "Command {} not found"
        Forbidden,  ///< body: a plain text; the request did not carry the key or came from elsewhere
    };
    Kind kind;
    std::string body;

    static Reply ok(const json::Ordered& value) { return {Kind::Ok, json::dump(value)}; }
    static Reply error(const ErrorPayload& payload);
    static Reply refused(std::string text) { return {Kind::Refused, std::move(text)}; }
};

using Resolver = std::function<void(Reply)>;

/// The arguments of one request, read by the row's argument kinds, by key.
class Args {
public:
    [[nodiscard]] const std::string& text(std::string_view key) const { return get<std::string>(key); }
    [[nodiscard]] const std::optional<std::string>& optional_text(std::string_view key) const {
        return get<std::optional<std::string>>(key);
    }
    [[nodiscard]] std::optional<std::int64_t> optional_int(std::string_view key) const {
        return get<std::optional<std::int64_t>>(key);
    }
    [[nodiscard]] const std::vector<std::string>& text_list(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }
    template <class T>
    [[nodiscard]] const T& record(std::string_view key) const {
        return get<T>(key);
    }

    void add(std::string_view key, std::any value) { m_values.emplace_back(key, std::move(value)); }

private:
    template <class T>
    const T& get(std::string_view key) const {
        for (const auto& [k, v] : m_values)
            if (k == key) return std::any_cast<const T&>(v);
        throw std::logic_error("argument not declared by the command row: " + std::string(key));
    }
    std::vector<std::pair<std::string_view, std::any>> m_values;
};

/// How one argument is read from the request's JSON object.
struct ArgSpec {
    std::string_view key;
    bool required;
    std::function<std::any(const json::Node&)> read;  // a present value; throws json::Error

    static ArgSpec text(std::string_view key);
    static ArgSpec optional_text(std::string_view key);
    static ArgSpec optional_int(std::string_view key);
    static ArgSpec text_list(std::string_view key);
    template <class T>
    static ArgSpec record(std::string_view key, const json::Record<T>& desc) {
        return {key, true, [desc](const json::Node& value) -> std::any { return desc.read(value, json::Context()); }};
    }
};

/// A command's value: a JSON value, or JSON text already written (for very large lists).
class CommandResult {
public:
    CommandResult(const json::Ordered& value) : m_text(json::dump(value)) {}  // NOLINT: implicit on purpose
    static CommandResult raw(std::string json_text) { return CommandResult(std::move(json_text), 0); }
    [[nodiscard]] std::string take() && { return std::move(m_text); }

private:
    CommandResult(std::string text, int) : m_text(std::move(text)) {}
    std::string m_text;
};

using Body = std::function<CommandResult(CommandContext&, const Args&)>;

struct CommandRow {
    std::string_view name;
    RunMode mode;
    bool uses_state;  ///< reads the shared database state (before any argument)
    std::vector<ArgSpec> args;
    Body body;
};

class Dispatcher {
public:
    Dispatcher(std::vector<CommandRow> rows, AppContext& app);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    /// Handles an own command: true when a row has the name (the resolver is then called exactly
    /// once, now or from a worker), false otherwise (the resolver is not called).
    bool invoke(const std::string& name, json::Node args, const Resolver& resolver);

    /// From now on the synchronous rows run on one thread of their own, one at a time in the
    /// order they arrive, instead of on the caller's: a long one (a folder scan) then no longer
    /// holds the host's event loop, which keeps drawing and delivering events. The order stays
    /// the one the caller's thread would give: a request that arrives while synchronous ones are
    /// queued or running, an asynchronous one included, is started only after they have answered.
    /// Call before the first request.
    void run_sync_rows_in_order_off_caller();

    [[nodiscard]] std::vector<std::string_view> names() const;
    [[nodiscard]] const CommandRow* find(std::string_view name) const;
    /// Waits for the worker pool to finish queued tasks (tests and shutdown).
    void drain();

private:
    void run(const CommandRow& row, const json::Node& args, const Resolver& resolver);
    void start_async(const CommandRow& row, json::Node args, const Resolver& resolver);

    std::vector<CommandRow> m_rows;
    AppContext& m_app;
    struct Pool;
    std::unique_ptr<Pool> m_pool;
    struct Lane;
    std::unique_ptr<Lane> m_lane;
};

/// Every row of the program, in table order.
[[nodiscard]] std::vector<CommandRow> all_commands();

}  // namespace quillora::commands
