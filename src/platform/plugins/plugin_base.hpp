#pragma once
// A plugin as a table of commands. Arguments are read by key from the request's object; a
// missing or mistyped argument, and any failure of a command, is answered with a plain-text
// refusal, which the page receives as the bare text. A body reads all its arguments before it
// acts, as an own command's arguments are read before its body runs.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugin.hpp"

namespace quillora::platform {

/// A plugin command's failure; its text goes to the page as it is.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The argument keys a command read: a nested object's keys after its own key and a dot
/// ("options.title"), as are the keys of a list's items ("options.filters.name").
using ArgKeys = std::set<std::string, std::less<>>;

/// The arguments of one plugin command.
class PluginArgs {
public:
    PluginArgs(const json::Node& args, std::string key) : m_args(args), m_key(std::move(key)) {}

    /// The value under `key`, or nullptr when it is missing or null.
    [[nodiscard]] const json::Node* find(std::string_view key) const;
    [[nodiscard]] std::string text(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> optional_integer(std::string_view key) const;
    [[nodiscard]] bool flag(std::string_view key, bool fallback) const;
    /// A nested object (e.g. "options"), or an empty object when it is missing.
    [[nodiscard]] PluginArgs object(std::string_view key) const;
    /// One item of the list under `key` (e.g. one of "filters"), read as arguments of its own.
    [[nodiscard]] PluginArgs item(std::string_view key, const json::Node& item) const;
    [[nodiscard]] const json::Node& node() const noexcept { return m_args; }
    [[noreturn]] void fail(std::string_view key, const std::string& why) const;

private:
    friend class TablePlugin;
    PluginArgs(const json::Node& args, std::string key, ArgKeys* read, std::string prefix)
        : m_args(args), m_key(std::move(key)), m_read(read), m_prefix(std::move(prefix)) {}

    const json::Node& m_args;
    std::string m_key;          ///< "plugin:store|get", for messages
    ArgKeys* m_read = nullptr;  ///< where each key read is noted, when someone asks
    std::string m_prefix;       ///< the keys of the objects this one is nested in, each with a dot
};

class TablePlugin : public Plugin {
public:
    using SyncBody = std::function<json::Ordered(const PluginArgs&, const Caller&)>;
    /// An asynchronous body answers through `done` exactly once, later or at once.
    using AsyncBody = std::function<void(const PluginArgs&, const Caller&, std::function<void(commands::Reply)> done)>;

    explicit TablePlugin(std::string name) : m_name(std::move(name)) {}

    [[nodiscard]] std::string_view name() const override { return m_name; }
    void handle(std::string_view command, const json::Node& args, const Caller& caller,
                const commands::Resolver& resolver) override;
    /// Runs a command as handle does, noting in `read` each argument key its body reads: how the
    /// tests hold the page's description of a command's arguments to what its body takes.
    void handle_noting_reads(std::string_view command, const json::Node& args, const Caller& caller,
                             const commands::Resolver& resolver, ArgKeys& read);
    /// True when the plugin has a command of that name.
    [[nodiscard]] bool has(std::string_view command) const { return m_commands.find(command) != m_commands.end(); }

protected:
    void add(std::string command, SyncBody body);
    void add_async(std::string command, AsyncBody body);

private:
    void run(std::string_view command, const json::Node& args, const Caller& caller, const commands::Resolver& resolver,
             ArgKeys* read);

    std::string m_name;
    std::map<std::string, AsyncBody, std::less<>> m_commands;
};

}  // namespace quillora::platform
