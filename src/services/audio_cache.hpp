#pragma once
// Caching an online track's audio on disk: the download folder (the setting download_dir, else
// "music-cache" in the application data folder), a file name made from the title, the download
// written to disk as it arrives, and the track row pointed at the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/record_schema.hpp"
#include "services/context.hpp"
#include "database/track_table.hpp"
#include "services/service_url.hpp"

namespace quillora::services {

inline constexpr std::string_view kMusicCacheProgressEvent = "music-cache-progress";

/// The payload of "music-cache-progress": "downloading" (progress 0) before the download,
/// "done" (progress 100, with the file) after it, "failed" (with the error's text) when it ended
/// without a file.
struct MusicCacheProgress {
    std::optional<std::string> error;
    std::optional<std::string> local_path;
    std::string phase;
    std::int64_t progress = 0;
    std::string track_id;
};
[[nodiscard]] const RecordSchema<MusicCacheProgress>& schema_of(records::Tag<MusicCacheProgress>);

/// The title as a file name: control characters and "*/:<>?\| as "_", trimmed, trailing dots
/// removed; "未知歌曲" when nothing is left.
[[nodiscard]] std::string cache_file_name(std::string_view title);
/// The download address's extension: after the last "." of the last path segment (before any
/// "?"), or the whole segment; "mp3" unless it has 1 to 10 bytes and no control character.
[[nodiscard]] std::string cache_file_extension(std::string_view url);

/// The largest audio file a download keeps (a CD-quality WAV of about 50 minutes): a longer one
/// ends the download as soon as its length is announced or passed.
inline constexpr std::uint64_t kMaxAudioBytes = std::uint64_t{512} * 1024 * 1024;

/// Whether a reply is audio: its Content-Type is audio/* (or application/ogg), or its first
/// bytes (16 are enough) begin one of the audio formats a player meets (MP3 with or without an
/// ID3 tag, AAC, FLAC, WAV, AIFF, Ogg, MP4/M4A, Matroska/WebM, WMA, APE, WavPack and others).
[[nodiscard]] bool is_audio_reply(std::string_view content_type, std::string_view first_bytes);

/// Downloads the stored online track's audio into the cache folder, records the file in the
/// row and answers with the updated row. Sends "music-cache-progress" at the start and the end.
/// A reply that is not audio, or larger than kMaxAudioBytes, leaves no file.
/// A song whose row names a file that is still there is not fetched again: the row is marked
/// available and the events are sent as for a download. A download is written to a hidden file
/// of its own in the folder and takes the song's name only when whole.
[[nodiscard]] db::MusicTrack cache_cloud_track(ServiceContext& ctx, const std::string& track_id);

/// Removes what downloads that never ended (the program was killed) left in the folder; a
/// download running in another program keeps its file.
void remove_unfinished_downloads(const std::filesystem::path& folder);
/// The same for the folders downloads go to: "music-cache" in the data folder and the one the
/// setting download_dir names.
void remove_unfinished_downloads(db::DbState& state, const std::optional<std::filesystem::path>& data_dir);

}  // namespace quillora::services
