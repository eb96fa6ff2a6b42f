#include "platform/permissions.hpp"

namespace quillora::platform {

bool WindowPermissions::allows(std::string_view window, std::string_view command_key) const {
    // The full grant tables arrive with the desktop host; until then only the version query.
    return window == "main" && command_key == "plugin:app|version";
}

}  // namespace quillora::platform
