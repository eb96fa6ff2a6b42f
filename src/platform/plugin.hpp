#pragma once
// Plugins: the framework-side services the page reaches through "plugin:NAME|COMMAND" keys.
// A plugin is written once over small backend interfaces; the hosts provide the backends.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "core/json_read.hpp"

namespace quillora::platform {

/// Who is calling: the window label of the page that sent the request.
struct Caller {
    std::string window;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    /// The area or plugin name in "plugin:NAME|COMMAND".
    [[nodiscard]] virtual std::string_view name() const = 0;
    /// Runs a command of this plugin; the resolver is called exactly once. Unknown commands are
    /// answered with a refusal.
    virtual void handle(std::string_view command, const json::Node& args, const Caller& caller,
                        const commands::Resolver& resolver) = 0;
};

/// The registered plugins, in registration order.
class PluginRegistry {
public:
    void add(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
    [[nodiscard]] Plugin* find(std::string_view name) const {
        for (const auto& p : m_plugins)
            if (p->name() == name) return p.get();
        return nullptr;
    }
    [[nodiscard]] std::vector<std::string_view> names() const {
        std::vector<std::string_view> out;
        for (const auto& p : m_plugins) out.push_back(p->name());
        return out;
    }

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

/// Decides whether a window may call a plugin command key ("plugin:window|minimize").
class AccessList {
public:
    virtual ~AccessList() = default;
    [[nodiscard]] virtual bool allows(std::string_view window, std::string_view command_key) const = 0;
};

}  // namespace quillora::platform
