// The "process" plugin: ending the program with a code, and starting it anew. The page gets its
// answer before the event loop ends.
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

class ProcessPlugin final : public TablePlugin {
public:
    explicit ProcessPlugin(ProcessBackend& process) : TablePlugin("process"), m_process(process) {
        add_async("exit", [this](const PluginArgs& a, const Caller&, const std::function<void(commands::Reply)>& done) {
            const std::int64_t code = a.optional_integer("code").value_or(0);
            done(commands::Reply::ok(nullptr));
            m_process.exit(static_cast<int>(code));
        });
        add_async("restart",
                  [this](const PluginArgs&, const Caller&, const std::function<void(commands::Reply)>& done) {
                      done(commands::Reply::ok(nullptr));
                      m_process.restart();
                  });
    }

private:
    ProcessBackend& m_process;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin(ProcessBackend& process) {
    return std::make_unique<ProcessPlugin>(process);
}

}  // namespace quillora::platform
