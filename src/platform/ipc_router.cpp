/*
 * Routes one IPC request: origin and invoke key are checked first, then names of the form
 * "plugin:NAME|COMMAND" pass the window's ACL and go to the named plugin, and every other name
 * goes to the command dispatcher. Each refusal on the way answers through the resolver and
 * returns.
 */
#include "platform/ipc_router.hpp"

namespace quillora::platform {

using commands::Reply;

void IpcRouter::handle(IpcRequest request, const commands::Resolver& resolver) {
    // Checked before the command is looked at, so a request with a bad key or origin gets the same
    // answer whatever command it names.
    if (!request.own_origin || !m_key.matches(request.key)) {
        resolver({Reply::Kind::Forbidden, "invalid invoke key or origin"});
        return;
    }
    const std::string& name = request.command;
    // rfind starting at position 0 is a prefix test.
    if (name.rfind("plugin:", 0) == 0) {
        if (!m_acl.allows(request.window, name)) {
            resolver(Reply::refused("Command " + name + " not allowed by ACL"));
            return;
        }
        const auto bar = name.find('|');
        // "plugin:dialog|open" gives the plugin "dialog" and the command "open"; the 7 skips
        // "plugin:", and a name without "|" is not found.
        Plugin* plugin = bar == std::string::npos ? nullptr : m_plugins.find(std::string_view(name).substr(7, bar - 7));
        if (!plugin) {
            resolver({Reply::Kind::NotFound, "Command " + name + " not found"});
            return;
        }
        plugin->handle(std::string_view(name).substr(bar + 1), request.args, Caller{request.window}, resolver);
        return;
    }
    // invoke returning false means the dispatcher has no such command.
    if (!m_dispatcher.invoke(name, std::move(request.args), resolver))
        resolver({Reply::Kind::NotFound, "Command " + name + " not found"});
}

}  // namespace quillora::platform
