// The online song rows: search and the hot list, preparing a candidate as a stored track,
// caching a stored online track's audio (all asynchronous), and storing the page's queued online
// songs as tracks.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/audio_cache.hpp"
#include "services/online_songs.hpp"
#include "database/track_record.hpp"

namespace quillora::commands {

namespace {

// The hot list's length when the request leaves limit out, applied through value_or below.
constexpr std::int64_t kDefaultHotLimit = 50;

struct SearchCloudTracksInput {
    std::string keyword;
};

struct ListHotCloudTracksInput {
    std::optional<std::int64_t> limit;
};

struct CacheCloudTrackInput {
    std::string track_id;
};

// Runs on the pool of the service's calls, so a slow search holds no local or synchronous work;
// its arguments are read on that worker too.
std::vector<services::CloudSongCandidate> search_cloud_tracks(CommandContext& ctx, const SearchCloudTracksInput& in) {
    return services::search_cloud_tracks(ctx, in.keyword);
}

std::vector<services::CloudSongCandidate> list_hot_cloud_tracks(CommandContext& ctx,
                                                                const ListHotCloudTracksInput& in) {
    return services::list_hot_cloud_tracks(ctx, in.limit.value_or(kDefaultHotLimit));
}

// The input is a whole CloudSongCandidate under the key candidate, the same type search and the
// hot list answer with, so the page can send back a candidate it received.
db::MusicTrack prepare_cloud_track(CommandContext& ctx, const services::CloudSongCandidate& candidate) {
    return services::prepare_cloud_track(ctx, candidate);
}

// The track is named by its stored id; the answer is the db::MusicTrack the service returns.
db::MusicTrack cache_cloud_track(CommandContext& ctx, const CacheCloudTrackInput& in) {
    return services::cache_cloud_track(ctx, in.track_id);
}

// Takes only the database state, unlike the service rows above that receive the whole context; the
// service's result is cast to std::int64_t for the answer.
std::int64_t store_cloud_tracks(CommandContext& ctx, const services::StoreCloudTracksInput& in) {
    return static_cast<std::int64_t>(services::store_cloud_tracks(ctx.state(), in));
}

}  // namespace

// Four asynchronous rows share the pool of the service's calls; only store_cloud_tracks stays
// synchronous, in order with the other synchronous rows.
void add_online_song_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("cache_cloud_track", RunMode::Async, true,
                           {arg::text("trackId", &CacheCloudTrackInput::track_id)}, cache_cloud_track));
    rows.push_back(command("list_hot_cloud_tracks", RunMode::Async, true,
                           {arg::optional_int("limit", &ListHotCloudTracksInput::limit)}, list_hot_cloud_tracks));
    rows.push_back(command("search_cloud_tracks", RunMode::Async, true,
                           {arg::text("keyword", &SearchCloudTracksInput::keyword)}, search_cloud_tracks));
    rows.push_back(command("prepare_cloud_track", RunMode::Async, true,
                           {arg::whole("candidate", records::schema_for<services::CloudSongCandidate>())},
                           prepare_cloud_track));
    // Database work only: on the main thread, in order with the queue's saves.
    rows.push_back(command("store_cloud_tracks", RunMode::Sync, true,
                           {arg::whole("input", records::schema_for<services::StoreCloudTracksInput>())},
                           store_cloud_tracks));
}

}  // namespace quillora::commands
