#pragma once
// The IPC layer between a host and the application: it checks the invoke key and the origin,
// sends "plugin:" keys through the caller's access list to their plugin and every other name to
// the command dispatcher, and answers names that match nothing with "Command {} not found".

#include <string>

#include "commands/dispatcher.hpp"
#include "platform/plugin.hpp"
#include "os/random.hpp"

namespace quillora::platform {

struct IpcRequest {
    std::string window;       ///< label of the calling window
    std::string command;      ///< own name or plugin key
    json::Node args;          ///< the arguments object
    std::string key;          ///< the invoke key the request carried
    bool own_origin = false;  ///< the request came from a page of the application's own scheme
};

class IpcRouter {
public:
    IpcRouter(const os::InvokeKey& key, commands::Dispatcher& dispatcher, PluginRegistry& plugins,
              const AccessList& acl)
        : m_key(key), m_dispatcher(dispatcher), m_plugins(plugins), m_acl(acl) {}

    /// Answers the request exactly once through the resolver. Must be called on the host's main
    /// thread; asynchronous commands answer later from a worker.
    void handle(IpcRequest request, const commands::Resolver& resolver);

    [[nodiscard]] const os::InvokeKey& key() const noexcept { return m_key; }

private:
    const os::InvokeKey& m_key;
    commands::Dispatcher& m_dispatcher;
    PluginRegistry& m_plugins;
    const AccessList& m_acl;
};

}  // namespace quillora::platform
