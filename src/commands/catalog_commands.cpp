// The online catalog rows: categories, catalog playlists, artists, ranking lists, the songs of a
// ranking list and the newest songs. All are asynchronous and take the shared state, through
// which the stored token (when there is one) goes along.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/catalog.hpp"

namespace quillora::commands {

namespace {

// These defaults apply when the page leaves out a value: page 1, 20 playlists per page, and 20
// newest songs.
constexpr std::int64_t kDefaultPageNum = 1;
constexpr std::int64_t kDefaultPageSize = 20;
constexpr std::int64_t kDefaultNewSongs = 20;

std::vector<services::DictDataDto> list_categories(CommandContext& ctx) { return services::list_categories(ctx); }

// Optional fields are bound with optional_int or optional_text specs, so a missing key arrives as
// an empty optional instead of refusing the call. Only category and rankId are required.
struct ListByCategoryInput {
    std::string category;
    std::optional<std::int64_t> page_num;
    std::optional<std::int64_t> page_size;
};

struct PageInput {
    std::optional<std::int64_t> page_num;
    std::optional<std::int64_t> page_size;
};

struct ListArtistsInput {
    std::optional<std::string> area;
};

struct ListRankSongsInput {
    std::string rank_id;
};

struct ListNewCloudTracksInput {
    std::optional<std::int64_t> limit;
};

// The defaults are filled here, not in the service. {category: "pop"} asks for page 1 of size 20,
// and adding pageSize: 50 asks for page 1 of size 50.
std::vector<services::PlaylistVo> list_by_category(CommandContext& ctx, const ListByCategoryInput& in) {
    return services::list_by_category(ctx, in.category, in.page_num.value_or(kDefaultPageNum),
                                      in.page_size.value_or(kDefaultPageSize));
}

std::vector<services::PlaylistVo> list_public_playlists(CommandContext& ctx, const PageInput& in) {
    return services::list_public_playlists(ctx, in.page_num.value_or(kDefaultPageNum),
                                           in.page_size.value_or(kDefaultPageSize));
}

// area is passed on as an optional, so the service can tell a left-out area from an empty string.
std::vector<services::ArtistVo> list_artists(CommandContext& ctx, const ListArtistsInput& in) {
    return services::list_artists(ctx, in.area);
}

std::vector<services::RankVo> list_ranks(CommandContext& ctx) { return services::list_ranks(ctx); }

std::vector<services::CloudSongCandidate> list_rank_songs(CommandContext& ctx, const ListRankSongsInput& in) {
    return services::list_rank_songs(ctx, in.rank_id);
}

std::vector<services::CloudSongCandidate> list_new_cloud_tracks(CommandContext& ctx,
                                                                const ListNewCloudTracksInput& in) {
    // A missing limit becomes 20. A given limit goes to the service unchanged, whatever its value.
    return services::list_new_cloud_tracks(ctx, in.limit.value_or(kDefaultNewSongs));
}

}  // namespace

// Rows are added in this order, which becomes their order in the listing. The dispatcher looks a
// name up by scanning the rows in order.
void add_catalog_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("list_new_cloud_tracks", RunMode::Async, true,
                           {arg::optional_int("limit", &ListNewCloudTracksInput::limit)}, list_new_cloud_tracks));
    rows.push_back(command("list_ranks", RunMode::Async, true, list_ranks));
    rows.push_back(command("list_rank_songs", RunMode::Async, true, {arg::text("rankId", &ListRankSongsInput::rank_id)},
                           list_rank_songs));
    rows.push_back(command("list_artists", RunMode::Async, true, {arg::optional_text("area", &ListArtistsInput::area)},
                           list_artists));
    // Both page keys are optional, so a call with no arguments, or with a non-object argument
    // value, still runs with page 1 and size 20.
    rows.push_back(command(
        "list_public_playlists", RunMode::Async, true,
        {arg::optional_int("pageNum", &PageInput::page_num), arg::optional_int("pageSize", &PageInput::page_size)},
        list_public_playlists));
    // The page keys bind to ListByCategoryInput's own fields. category has no default, so leaving
    // it out refuses the call with a missing-key message.
    rows.push_back(command("list_by_category", RunMode::Async, true,
                           {arg::text("category", &ListByCategoryInput::category),
                            arg::optional_int("pageNum", &ListByCategoryInput::page_num),
                            arg::optional_int("pageSize", &ListByCategoryInput::page_size)},
                           list_by_category));
    rows.push_back(command("list_categories", RunMode::Async, true, list_categories));
}

}  // namespace quillora::commands
