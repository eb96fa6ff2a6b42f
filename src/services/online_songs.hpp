#pragma once
// The online songs: search and the hot list (anonymous, read in three reply forms), preparing a
// candidate as a stored track, and caching a stored online track's audio on disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/context.hpp"
#include "database/track_table.hpp"
#include "services/records/song_records.hpp"

namespace quillora::services {

/// The songs of a search or hot-list reply: an envelope with a plain `data` array, else one
/// with a page's `records`, else a bare array. The envelope's success rule decides the outcome
/// of the first form that reads; none when no form reads. Throws AppError::Custom for an
/// envelope that is not a success.
[[nodiscard]] std::optional<std::vector<CloudSongVo>> read_song_reply(std::string_view body);

/// Searches by the trimmed keyword (a blank one gives no songs and sends nothing). Network
/// failures and 5xx replies are tried again after 1 s, 2 s and 4 s.
[[nodiscard]] std::vector<CloudSongCandidate> search_cloud_tracks(ServiceContext& ctx, std::string_view keyword);
/// The service's hot songs; one attempt.
[[nodiscard]] std::vector<CloudSongCandidate> list_hot_cloud_tracks(ServiceContext& ctx, std::int64_t limit);

/// The audio address as the service knows it: every leading copy of the base address (without
/// its trailing "/") removed from the trimmed address. Others pass unchanged.
[[nodiscard]] std::string service_relative_audio_url(std::string_view audio_url, std::string_view base_url);
/// The getOrAddSong body: compact JSON, `artistName` left out when absent.
[[nodiscard]] std::string get_or_add_song_request_json(const std::string& name,
                                                       const std::optional<std::string>& artist,
                                                       const std::string& audio_url);

/// Asks the service to find or add the candidate's song, stores the song it returns under a
/// "cloud:" id and answers with the stored row.
[[nodiscard]] db::MusicTrack prepare_cloud_track(ServiceContext& ctx, const CloudSongCandidate& candidate);

/// An online song as the page holds it in its queue, to be stored as a track before the queue
/// that names it is saved.
struct StoreCloudTrackInput {
    std::string id;
    std::optional<std::string> remote_id;
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album;
    std::optional<std::int64_t> duration;
    std::optional<std::string> cover_url;
    std::optional<std::string> lyric;
    std::optional<std::string> lyric_url;
    std::optional<std::string> audio_url;
};

struct StoreCloudTracksInput {
    std::vector<StoreCloudTrackInput> tracks;
};

[[nodiscard]] const RecordSchema<StoreCloudTrackInput>& schema_of(records::Tag<StoreCloudTrackInput>);
/// How the IPC argument `input` of store_cloud_tracks is read: {"tracks": [...]}.
[[nodiscard]] const RecordSchema<StoreCloudTracksInput>& schema_of(records::Tag<StoreCloudTracksInput>);
[[nodiscard]] const json::Record<StoreCloudTracksInput>& store_cloud_tracks_input_record();

/// Stores each song that has no track row yet as an online track (as preparation does, without
/// asking the service), so that a saved queue naming it restores it. Rows that exist, prepared or
/// cached ones among them, keep every value. Only "cloud:" and the page's "cloud-candidate:" ids
/// are taken: any other id fails with InvalidInput and nothing is written. Returns how many rows
/// were added. Throws AppError.
std::size_t store_cloud_tracks(db::DbState& state, const StoreCloudTracksInput& input);

}  // namespace quillora::services
