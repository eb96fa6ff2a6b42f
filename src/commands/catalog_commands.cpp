// The online catalog rows: categories, catalog playlists, artists, ranking lists, the songs of a
// ranking list and the newest songs. All are asynchronous and take the shared state, through
// which the stored token (when there is one) goes along.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/catalog.hpp"
#include "services/records/record_list.hpp"

namespace quillora::commands {

namespace {

constexpr std::int64_t kDefaultPageNum = 1;
constexpr std::int64_t kDefaultPageSize = 20;
constexpr std::int64_t kDefaultNewSongs = 20;

json::Ordered list_categories(CommandContext& ctx, const Args&) {
    return services::to_json_array(services::list_categories(ctx));
}

json::Ordered list_by_category(CommandContext& ctx, const Args& args) {
    return services::to_json_array(services::list_by_category(ctx, args.text("category"),
                                                              args.optional_int("pageNum").value_or(kDefaultPageNum),
                                                              args.optional_int("pageSize").value_or(kDefaultPageSize)));
}

json::Ordered list_public_playlists(CommandContext& ctx, const Args& args) {
    return services::to_json_array(services::list_public_playlists(
        ctx, args.optional_int("pageNum").value_or(kDefaultPageNum), args.optional_int("pageSize").value_or(kDefaultPageSize)));
}

json::Ordered list_artists(CommandContext& ctx, const Args& args) {
    return services::to_json_array(services::list_artists(ctx, args.optional_text("area")));
}

json::Ordered list_ranks(CommandContext& ctx, const Args&) { return services::to_json_array(services::list_ranks(ctx)); }

json::Ordered list_rank_songs(CommandContext& ctx, const Args& args) {
    return services::serialize_cloud_song_candidates(services::list_rank_songs(ctx, args.text("rankId")));
}

json::Ordered list_new_cloud_tracks(CommandContext& ctx, const Args& args) {
    return services::serialize_cloud_song_candidates(
        services::list_new_cloud_tracks(ctx, args.optional_int("limit").value_or(kDefaultNewSongs)));
}

}  // namespace

void add_catalog_commands(std::vector<CommandRow>& rows) {
    rows.push_back({"list_new_cloud_tracks", RunMode::Async, true, {ArgSpec::optional_int("limit")}, list_new_cloud_tracks});
    rows.push_back({"list_ranks", RunMode::Async, true, {}, list_ranks});
    rows.push_back({"list_rank_songs", RunMode::Async, true, {ArgSpec::text("rankId")}, list_rank_songs});
    rows.push_back({"list_artists", RunMode::Async, true, {ArgSpec::optional_text("area")}, list_artists});
    rows.push_back({"list_public_playlists",
                    RunMode::Async,
                    true,
                    {ArgSpec::optional_int("pageNum"), ArgSpec::optional_int("pageSize")},
                    list_public_playlists});
    rows.push_back({"list_by_category",
                    RunMode::Async,
                    true,
                    {ArgSpec::text("category"), ArgSpec::optional_int("pageNum"), ArgSpec::optional_int("pageSize")},
                    list_by_category});
    rows.push_back({"list_categories", RunMode::Async, true, {}, list_categories});
}

}  // namespace quillora::commands
