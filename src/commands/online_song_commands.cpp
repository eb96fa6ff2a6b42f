// The online song rows: search and the hot list, preparing a candidate as a stored track, and
// caching a stored online track's audio. All are asynchronous.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/audio_cache.hpp"
#include "services/online_songs.hpp"

namespace quillora::commands {

namespace {

constexpr std::int64_t kDefaultHotLimit = 50;

json::Ordered search_cloud_tracks(CommandContext& ctx, const Args& args) {
    return services::serialize_cloud_song_candidates(services::search_cloud_tracks(ctx, args.text("keyword")));
}

json::Ordered list_hot_cloud_tracks(CommandContext& ctx, const Args& args) {
    return services::serialize_cloud_song_candidates(
        services::list_hot_cloud_tracks(ctx, args.optional_int("limit").value_or(kDefaultHotLimit)));
}

json::Ordered prepare_cloud_track(CommandContext& ctx, const Args& args) {
    return db::track_to_json(
        services::prepare_cloud_track(ctx, args.record<services::CloudSongCandidate>("candidate")));
}

json::Ordered cache_cloud_track(CommandContext& ctx, const Args& args) {
    return db::track_to_json(services::cache_cloud_track(ctx, args.text("trackId")));
}

}  // namespace

void add_online_song_commands(std::vector<CommandRow>& rows) {
    rows.push_back({"cache_cloud_track", RunMode::Async, true, {ArgSpec::text("trackId")}, cache_cloud_track});
    rows.push_back({"list_hot_cloud_tracks", RunMode::Async, true, {ArgSpec::optional_int("limit")}, list_hot_cloud_tracks});
    rows.push_back({"search_cloud_tracks", RunMode::Async, true, {ArgSpec::text("keyword")}, search_cloud_tracks});
    rows.push_back({"prepare_cloud_track",
                    RunMode::Async,
                    true,
                    {ArgSpec::record("candidate", services::cloud_song_candidate_record())},
                    prepare_cloud_track});
}

}  // namespace quillora::commands
