#pragma once
// What the test stand-ins of the dialogs keep and take: the record of a file chooser's call, as
// tests read it, and the paths of an answer a test gave (a text, or a list of texts).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.hpp"
#include "platform/plugins/backends.hpp"

namespace quillora::platform {

/// {"kind", "title", "defaultPath", "directory", "multiple", "filters": [{"name", "extensions"}]}.
inline json::Ordered describe_file_dialog(const FileDialogOptions& o, std::string_view kind) {
    json::Ordered out = json::Ordered::object();
    out["kind"] = kind;
    out["title"] = o.title;
    out["defaultPath"] = o.default_path;
    out["directory"] = o.directory;
    out["multiple"] = o.multiple;
    json::Ordered filters = json::Ordered::array();
    for (const auto& f : o.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    out["filters"] = filters;
    return out;
}

/// {"kind": "dialog.message", "title", "message", "dialogKind", "okLabel", "cancelLabel"}.
inline json::Ordered describe_message_dialog(const MessageDialogOptions& o) {
    return {{"kind", "dialog.message"}, {"title", o.title},      {"message", o.message},
            {"dialogKind", o.kind},     {"okLabel", o.ok_label}, {"cancelLabel", o.cancel_label}};
}

/// The chosen paths of an answer: a text is one path, a list gives its texts; anything else none.
inline std::vector<std::string> answered_paths(const json::Ordered& answer) {
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array())
        for (const auto& p : answer)
            if (p.is_string()) paths.push_back(p.get<std::string>());
    return paths;
}

/// The path of an answer to a save chooser: a text, else none (cancelled).
inline std::optional<std::string> answered_path(const json::Ordered& answer) {
    return answer.is_string() ? std::optional<std::string>(answer.get<std::string>()) : std::nullopt;
}

}  // namespace quillora::platform
