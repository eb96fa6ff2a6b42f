#pragma once
// A plugin as a table of commands. Arguments are read by key from the request's object; a
// missing or mistyped argument, and any failure of a command, is answered with a plain-text
// refusal, which the page receives as the bare text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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
    [[nodiscard]] const json::Node& node() const noexcept { return m_args; }
    [[noreturn]] void fail(std::string_view key, const std::string& why) const;

private:
    const json::Node& m_args;
    std::string m_key;  ///< "plugin:store|get", for messages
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
    /// True when the plugin has a command of that name.
    [[nodiscard]] bool has(std::string_view command) const { return m_commands.find(command) != m_commands.end(); }

protected:
    void add(std::string command, SyncBody body);
    void add_async(std::string command, AsyncBody body);

private:
    std::string m_name;
    std::map<std::string, AsyncBody, std::less<>> m_commands;
};

}  // namespace quillora::platform
