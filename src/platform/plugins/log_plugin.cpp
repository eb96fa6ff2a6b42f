// The "log" plugin: the page's log records go to the process-wide log output, under the target
// "webview" (with the page's location after a colon when it gives one).
#include "os/logging.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

logging::Level level_of(std::int64_t n) {
    switch (n) {
    case 1: return logging::Level::Trace;
    case 2: return logging::Level::Debug;
    case 3: return logging::Level::Info;
    case 4: return logging::Level::Warn;
    case 5: return logging::Level::Error;
    default: throw PluginError("unknown log level " + std::to_string(n));
    }
}

class LogPlugin final : public TablePlugin {
public:
    LogPlugin() : TablePlugin("log") {
        add("log", [](const PluginArgs& a, const Caller&) {
            const logging::Level level = level_of(a.integer("level"));
            const std::string message = a.text("message");
            const std::optional<std::string> location = a.optional_text("location");
            logging::write(level, location ? "webview:" + *location : std::string("webview"), message);
            return json::Ordered(nullptr);
        });
    }
};

}  // namespace

std::unique_ptr<Plugin> make_log_plugin() { return std::make_unique<LogPlugin>(); }

}  // namespace quillora::platform
