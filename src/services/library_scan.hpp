#pragma once
// Music folders: adding one, listing them, and scanning a folder's tree for audio files, each of
// which becomes a local track row. The walk of the tree itself is audio_walk.hpp.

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
#include "services/audio_walk.hpp"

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
