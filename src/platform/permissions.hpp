#pragma once
// The permission sets of the two window labels, resolved into one table of granted plugin
// command keys per window.

#include "platform/plugin.hpp"

namespace quillora::platform {

class WindowPermissions final : public AccessList {
public:
    [[nodiscard]] bool allows(std::string_view window, std::string_view command_key) const override;
};

}  // namespace quillora::platform
