// Files that a run killed while writing leaves behind (a half download, a half update), removed at
// the next start or the next write of the same kind.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace quillora::os {

/// Removes the regular files of `folder` whose names `is_leftover` takes, never through a link and
/// never one that a running writer holds locked (flock). A folder that cannot be read is left alone.
void remove_leftover_files(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& is_leftover);

}  // namespace quillora::os
