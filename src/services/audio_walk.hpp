#pragma once
// The walk of a music folder's tree: every audio file below it, and what could not be read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::services {

/// One audio file found by the walk.
struct FoundFile {
    std::string path;   ///< canonical path as text (invalid UTF-8 replaced)
    std::string title;  ///< the file name without its last extension, or "未知歌曲"
};

/// How many of the skipped paths a scan reports by name (it counts them all).
inline constexpr std::size_t kSkippedPathsReported = 10;

struct AudioWalk {
    std::vector<FoundFile> files;
    /// Entries below the folder that could not be read: an audio name whose link leads nowhere
    /// (dangling, a loop of links, no access), an audio name that is no regular file (a pipe, a
    /// device, a socket, or a link to one) or one the user may not read, a folder that cannot be
    /// opened or listed. Only the first kSkippedPathsReported paths are kept.
    std::uint64_t skipped = 0;
    std::vector<std::string> skipped_paths;
};

/// Walks a directory tree, following links to directories, and returns the audio files in the
/// order the operating system lists them, each folder's subfolders walked where they stand. Each
/// real folder is walked once: a folder reached again (through a link, or a link back to an
/// ancestor) is skipped, so its files are found once. A link to a file still counts as a file of
/// its own. What cannot be read below the folder is skipped and counted, and the rest walked; a
/// tree of any depth is walked with a bounded stack and a bounded number of open descriptors.
/// Throws AppError::Io only when the folder itself cannot be resolved, opened or listed.
[[nodiscard]] AudioWalk collect_audio_files(const std::string& directory);

/// Whether a file name has one of the audio extensions (ASCII case folded).
[[nodiscard]] bool has_audio_extension(std::string_view file_name);
/// The title a file of this name gets.
[[nodiscard]] std::string title_from_file_name(std::string_view file_name);

/// Throws AppError::Io when a path holds a NUL byte, which no file name can.
void refuse_nul(std::string_view path);
/// realpath(3) as a string; throws AppError::Io with the system's error.
[[nodiscard]] std::string canonical_path(const std::string& path);

}  // namespace quillora::services
