#pragma once
// Accelerators of the page in the key-string form of keybinder.

#include <string>

namespace quillora::hosts {

/// An accelerator of the page ("CommandOrControl+Shift+P", "MediaPlayPause") as keybinder's key
/// string ("<Ctrl><Shift>P", "XF86AudioPlay"); empty when a part is unknown.
[[nodiscard]] std::string keybinder_keystring(const std::string& accelerator);

}  // namespace quillora::hosts
