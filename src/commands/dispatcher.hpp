#pragma once
// The command dispatcher: a table of rows (name, run mode, argument kinds, body).
//
// A synchronous row has its arguments read and its body run on the calling (main) thread; an
// asynchronous row is moved whole onto a worker pool that starts with the first such request,
// and reads its arguments there. The calls to the online service have a pool of their own, and
// the local rows that run off the caller's thread (files) another, so that however many calls
// wait on a slow service, local work never waits behind them. Every request is answered exactly once through its
// Resolver: with the value, with an ErrorPayload, or with the IPC layer's plain-text refusal.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.hpp"
#include "core/json_read.hpp"
#include "core/record_schema.hpp"

namespace quillora::commands {

enum class RunMode {
    Sync,   ///< on the caller's thread (or the lane, see run_sync_rows_in_order_off_caller)
    Async,  ///< on the pool of the online service's calls
    Local,  ///< off the caller's thread, on the pool of local work: never behind the service
};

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

/// The arguments of one request, read by the row's argument kinds, by key. Bodies do not read
/// it by key: a row declares its arguments once, as the fields of its input record (command()).
class Args {
public:
    void add(std::string_view key, std::any value) { m_values.emplace_back(key, std::move(value)); }

    /// The value read for `key`, of the type its kind gives.
    template <class T>
    [[nodiscard]] const T& get(std::string_view key) const {
        for (const auto& [k, v] : m_values)
            if (k == key) return std::any_cast<const T&>(v);
        throw std::logic_error("argument not declared by the command row: " + std::string(key));
    }

private:
    std::vector<std::pair<std::string_view, std::any>> m_values;
};

/// How one argument is read from the request's JSON object.
struct ArgSpec {
    std::string_view key;
    bool required;
    std::function<std::any(const json::Node&)> read;  // a present value; throws json::Error
    json::TypeText type;                              // what the page's contract calls it

    static ArgSpec text(std::string_view key);
    static ArgSpec optional_text(std::string_view key);
    static ArgSpec optional_int(std::string_view key);
    static ArgSpec text_list(std::string_view key);
    template <class T>
    static ArgSpec record(std::string_view key, const RecordSchema<T>& desc) {
        return {key, true, [d = &desc](const json::Node& value) -> std::any { return d->read(value, json::Context()); },
                desc.input_type()};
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

/// JSON text already written for a value of type T: a list of tens of thousands of tracks is
/// answered without a value tree, and still has its type in the page's contract.
template <class T>
struct JsonText {
    std::string text;
};

/// How a body's value becomes the command's answer, and what the page's contract calls it.
template <class R>
struct Answer {
    static CommandResult write(const R& value) { return records::value_of(value); }
    static json::TypeText type() { return records::type_of<R>(); }
};
template <class T>
struct Answer<JsonText<T>> {
    static CommandResult write(JsonText<T>&& value) { return CommandResult::raw(std::move(value.text)); }
    static json::TypeText type() { return records::type_of<T>(); }
};
/// A JSON value built by hand, which the contract cannot describe (only tests write such rows).
template <>
struct Answer<json::Ordered> {
    static CommandResult write(const json::Ordered& value) { return value; }
    static json::TypeText type() { return {}; }
};

using Body = std::function<CommandResult(CommandContext&, const Args&)>;

struct CommandRow {
    std::string_view name;
    RunMode mode;
    bool uses_state;  ///< reads the shared database state (before any argument)
    std::vector<ArgSpec> args;
    Body body;
    json::TypeText answer;  ///< the type of the value the page receives
};

class Dispatcher {
public:
    /// Threads of the pool of the online service's calls, and of the pool of local work.
    static constexpr std::size_t kServiceWorkers = 32;
    static constexpr std::size_t kLocalWorkers = 4;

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
    std::mutex m_pools_mutex;  // the pools are started by the first request of any thread
    std::unique_ptr<Pool> m_service_pool;
    std::unique_ptr<Pool> m_local_pool;
    struct Lane;
    std::unique_ptr<Lane> m_lane;
};

/// One argument of a command as a field of its input record: how it is read, and the member it fills.
template <class In>
struct InputField {
    ArgSpec spec;
    std::function<void(In&, const Args&)> fill;
};

/// The argument kinds, each tied to a member of the command's input record, whose type the
/// compiler checks against the kind:
///   arg::text("playlistId", &Input::playlist_id)
namespace arg {
namespace detail {
template <class In, class M>
InputField<In> bind(ArgSpec spec, M In::*member) {
    const std::string_view key = spec.key;
    return {std::move(spec), [key, member](In& in, const Args& args) { in.*member = args.get<M>(key); }};
}
}  // namespace detail

template <class In>
InputField<In> text(std::string_view key, std::string In::*member) {
    return detail::bind(ArgSpec::text(key), member);
}
template <class In>
InputField<In> optional_text(std::string_view key, std::optional<std::string> In::*member) {
    return detail::bind(ArgSpec::optional_text(key), member);
}
template <class In>
InputField<In> optional_int(std::string_view key, std::optional<std::int64_t> In::*member) {
    return detail::bind(ArgSpec::optional_int(key), member);
}
template <class In>
InputField<In> text_list(std::string_view key, std::vector<std::string> In::*member) {
    return detail::bind(ArgSpec::text_list(key), member);
}
template <class In, class T>
InputField<In> record(std::string_view key, T In::*member, const RecordSchema<T>& desc) {
    return detail::bind(ArgSpec::record(key, desc), member);
}
/// A command whose one argument is a record: the record is the input itself.
template <class T>
InputField<T> whole(std::string_view key, const RecordSchema<T>& desc) {
    return {ArgSpec::record(key, desc), [key](T& in, const Args& args) { in = args.get<T>(key); }};
}
}  // namespace arg

namespace detail {
template <class R, class F>
CommandResult answer(F&& run) {
    if constexpr (std::is_void_v<R>) {
        run();
        return json::Ordered(nullptr);
    } else {
        return Answer<R>::write(run());
    }
}
template <class R>
json::TypeText answer_type() {
    if constexpr (std::is_void_v<R>) return {"null", {}};
    else return Answer<R>::type();
}
}  // namespace detail

/// A row whose body takes its input record: the arguments are read in the fields' order, by the
/// fields' kinds, into the record, and the body sees only the record. The body's value is the
/// answer (nothing answers null), and its type is the answer's type in the page's contract.
template <class In, class R>
CommandRow command(std::string_view name, RunMode mode, bool uses_state, std::vector<InputField<In>> fields,
                   R (*body)(CommandContext&, const In&)) {
    std::vector<ArgSpec> specs;
    specs.reserve(fields.size());
    for (const InputField<In>& field : fields) specs.push_back(field.spec);
    return {name,
            mode,
            uses_state,
            std::move(specs),
            [fields = std::move(fields), body](CommandContext& ctx, const Args& args) -> CommandResult {
                In in{};
                for (const InputField<In>& field : fields) field.fill(in, args);
                return detail::answer<R>([&]() -> R { return body(ctx, in); });
            },
            detail::answer_type<R>()};
}

/// A row without arguments.
template <class R>
CommandRow command(std::string_view name, RunMode mode, bool uses_state, R (*body)(CommandContext&)) {
    return {name,
            mode,
            uses_state,
            {},
            [body](CommandContext& ctx, const Args&) -> CommandResult {
                return detail::answer<R>([&]() -> R { return body(ctx); });
            },
            detail::answer_type<R>()};
}

/// Every row of the program, in table order.
[[nodiscard]] std::vector<CommandRow> all_commands();

}  // namespace quillora::commands
