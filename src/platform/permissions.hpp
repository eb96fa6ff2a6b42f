#pragma once
// The permission sets of the two window labels, resolved into one table of granted plugin
// command keys per window. The sets are fixed at build time; nothing changes them at run time.

#include <span>
#include <string_view>

#include "platform/plugin.hpp"

namespace quillora::platform {

/// One resolved grant: a core area or plugin, a command, and the windows that may call it.
struct Grant {
    std::string_view area;
    std::string_view command;
    bool main;
    bool desktop_lyrics;
};

/// The resolved table, one row per granted command key.
[[nodiscard]] std::span<const Grant> resolved_grants();

/// The address patterns the opener may open ("mailto:*", "tel:*", "http://*", "https://*").
[[nodiscard]] std::span<const std::string_view> opener_url_scope();

class WindowPermissions final : public AccessList {
public:
    /// True when `command_key` ("plugin:AREA|COMMAND") is granted to the window labelled
    /// `window`. Every other key, and every other window label, is refused.
    [[nodiscard]] bool allows(std::string_view window, std::string_view command_key) const override;
};

}  // namespace quillora::platform
