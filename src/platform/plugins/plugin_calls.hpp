#pragma once
// The argument object and the answer of each plugin command the page calls, described once here,
// beside the plugins that read and answer them, for the page's generated contract. The plugins
// read their arguments by key (plugin_base.hpp); the plugins' tests hold each row to the command
// it names and to the keys its body reads, and the generator refuses a row that no window is
// granted.

#include <string_view>
#include <vector>

#include "core/type_text.hpp"

namespace quillora::platform {

/// One argument of a plugin command as the page sends it.
struct PluginArgInfo {
    std::string_view key;
    json::TypeText type;
    bool required = true;
};

/// One plugin command the page calls: "plugin:PLUGIN|COMMAND", its arguments and its answer.
struct PluginCallInfo {
    std::string_view plugin;
    std::string_view command;
    std::vector<PluginArgInfo> args;
    json::TypeText answer;
};

/// Every plugin command the page calls, by plugin in the order of their registration.
[[nodiscard]] const std::vector<PluginCallInfo>& plugin_calls();

}  // namespace quillora::platform
