#include "platform/plugins/plugin_calls.hpp"

#include "core/record_schema.hpp"
#include "platform/page_events.hpp"

namespace quillora::platform {

namespace {

using json::FieldInfo;
using json::RecordInfo;
using json::TypeText;

const TypeText kText{"string", {}};
const TypeText kNumber{"number", {}};
const TypeText kFlag{"boolean", {}};
const TypeText kNull{"null", {}};
/// Any JSON value: what a store keeps is the page's own.
const TypeText kAny{"unknown", {}};

// An option the plugin does without when it is missing.
FieldInfo optional(std::string_view key, TypeText type) { return {key, std::move(type), true, false, false}; }

// The file chooser's options, as dialog_plugin.cpp reads them.
const RecordInfo& dialog_filter() {
    static const RecordInfo info{"DialogFilter", {}, {optional("name", kText), optional("extensions", kText.list())}};
    return info;
}
const RecordInfo& open_dialog_options() {
    static const RecordInfo info{
        "OpenDialogOptions",
        {},
        {optional("title", kText), optional("directory", kFlag), optional("multiple", kFlag),
         optional("defaultPath", kText), optional("filters", TypeText{"DialogFilter", {&dialog_filter()}}.list())}};
    return info;
}
// A notification's options, as notification_plugin.cpp reads them: a title or a body at least.
const RecordInfo& notification_options() {
    static const RecordInfo info{
        "NotificationOptions", {}, {optional("title", kText), optional("body", kText), optional("icon", kText)}};
    return info;
}

TypeText of(const RecordInfo& record) { return {std::string(record.name), {&record}}; }

}  // namespace

const std::vector<PluginCallInfo>& plugin_calls() {
    static const std::vector<PluginCallInfo> calls = {
        {"opener", "open_url", {{"url", kText}}, kNull},

        // "load" answers the store's resource id; "get" the value and whether the key is there.
        {"store",
         "load",
         {{"path", kText},
          {"defaults", TypeText{"Record<string, unknown>", {}}, false},
          {"autoSave", TypeText{"boolean | number", {}}, false}},
         kNumber},
        {"store", "get", {{"rid", kNumber}, {"key", kText}}, TypeText{"[unknown, boolean]", {}}},
        {"store", "set", {{"rid", kNumber}, {"key", kText}, {"value", kAny}}, kNull},
        {"store", "save", {{"rid", kNumber}}, kNull},

        {"updater", "check", {}, records::type_of<std::optional<UpdateInfo>>()},
        {"updater", "download_and_install", {{"rid", kNumber}}, kNull},

        {"process", "exit", {{"code", kNumber, false}}, kNull},
        {"process", "restart", {}, kNull},

        {"notification", "is_permission_granted", {}, kFlag},
        {"notification", "request_permission", {}, kText},
        {"notification", "notify", {{"options", of(notification_options())}}, kNull},

        {"global-shortcut", "is_registered", {{"shortcut", kText}}, kFlag},
        {"global-shortcut", "register", {{"shortcuts", kText.list()}}, kNull},
        {"global-shortcut", "unregister", {{"shortcuts", kText.list()}}, kNull},

        // "open" answers a path, the paths when "multiple" is set, or null when cancelled.
        {"dialog", "open", {{"options", of(open_dialog_options()), false}}, TypeText{"string | string[] | null", {}}},

        {"app", "version", {}, kText},

        {"window", "minimize", {}, kNull},
        {"window", "toggle_maximize", {}, kNull},
        {"window", "close", {}, kNull},
        {"window", "start_dragging", {}, kNull},
        {"window", "show", {}, kNull},
        {"window", "is_maximized", {}, kFlag},
    };
    return calls;
}

}  // namespace quillora::platform
