#pragma once
// Music folders: adding one, listing them, and scanning a folder's tree for audio files, each of
// which becomes a local track row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"
#include "database/db_state.hpp"
#include "database/library_table.hpp"

namespace quillora::services {

/// The payload of the event "music-scan-progress".
struct MusicScanProgress {
    std::string library_id;
    std::string phase;  ///< "scanning", "importing" or "done"
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    std::string message;
    /// Only in "done": what the walk could not read and skipped (see AudioWalk).
    std::optional<std::uint64_t> skipped;
    std::optional<std::vector<std::string>> skipped_paths;
};
[[nodiscard]] const RecordSchema<MusicScanProgress>& schema_of(records::Tag<MusicScanProgress>);

inline constexpr std::string_view kScanProgressEvent = "music-scan-progress";

struct ScanMusicLibraryResult {
    db::MusicLibrary library;
    std::uint64_t scanned = 0;
    std::uint64_t inserted_or_updated = 0;
    std::uint64_t skipped = 0;
    std::vector<std::string> skipped_paths;
};
[[nodiscard]] const RecordSchema<ScanMusicLibraryResult>& schema_of(records::Tag<ScanMusicLibraryResult>);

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

/// Adds a folder or renames a known one. Throws AppError.
[[nodiscard]] db::MusicLibrary add_music_library(db::DbState& state, std::string_view path,
                                                 const std::optional<std::string>& name);

struct ScanOptions {
    /// Rows written per transaction. The lock is held for one batch at a time (some tens of
    /// milliseconds), so other requests get their turn between batches; each batch's progress
    /// events follow its commit.
    std::size_t batch_size = 5000;
    /// From this many rows that the table does not hold yet (at least half of the table after the
    /// scan), the rows are written all at once, with the table's indexes built after them (see
    /// db::write_new_tracks): a first scan of a large folder. A write that fails ends it as it
    /// ends a scan in batches: the files before the failing one stay written.
    std::size_t bulk_threshold = 2000;
};

/// Receives each progress payload; whatever it throws is dropped. In a scan that writes all rows
/// at once (ScanOptions::bulk_threshold) the reports of the writes are sent while the database is
/// locked, so the receiver must not use the database.
using ProgressFn = std::function<void(const MusicScanProgress&)>;

/// Scans a stored folder and writes a local track row for each audio file found. Throws AppError.
[[nodiscard]] ScanMusicLibraryResult scan_music_library(db::DbState& state, std::string_view library_id,
                                                        const ProgressFn& progress, ScanOptions options = {});

}  // namespace quillora::services
