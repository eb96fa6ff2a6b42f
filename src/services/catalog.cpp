/*
 * Wraps the catalog endpoints of the online service as typed lists. Each function builds a path
 * and query pairs, sends one GET through get_authorized_query, and passes the reply body to
 * parse_list_response with a record reader and a label that names the list. The two song functions
 * also take the base URL from the environment and pass the parsed songs through
 * to_cloud_song_candidates.
 */
#include "services/catalog.hpp"

#include "services/envelope.hpp"
#include "services/service_request.hpp"

namespace quillora::services {

std::vector<DictDataDto> list_categories(ServiceContext& ctx) {
    // An empty pair list sends the bare path with no query.
    const std::string body = get_authorized_query(ctx, "/app/music/playlist/listCategories", {});
    return parse_list_response(body, dict_data_dto_record(), "categories");
}

std::vector<PlaylistVo> list_by_category(ServiceContext& ctx, const std::string& category, std::int64_t page_num,
                                         std::int64_t page_size) {
    // Paging numbers go out as decimal text with no range check here: page_num 2 and page_size 20
    // give the pairs pageNum "2" and pageSize "20".
    const QueryPairs query = {
        {"category", category}, {"pageNum", std::to_string(page_num)}, {"pageSize", std::to_string(page_size)}};
    const std::string body = get_authorized_query(ctx, "/app/music/playlist/listByCategory", query);
    return parse_list_response(body, playlist_vo_record(), "categoryPlaylists");
}

std::vector<PlaylistVo> list_public_playlists(ServiceContext& ctx, std::int64_t page_num, std::int64_t page_size) {
    const QueryPairs query = {{"pageNum", std::to_string(page_num)}, {"pageSize", std::to_string(page_size)}};
    const std::string body = get_authorized_query(ctx, "/app/music/playlist/listPublicPlaylists", query);
    return parse_list_response(body, playlist_vo_record(), "publicPlaylists");
}

std::vector<ArtistVo> list_artists(ServiceContext& ctx, const std::optional<std::string>& area) {
    QueryPairs query;
    // An absent or empty area adds no pair, so the request then carries no area filter at all.
    if (area && !area->empty()) query.emplace_back("area", *area);
    const std::string body = get_authorized_query(ctx, "/app/music/artist/listArtists", query);
    return parse_list_response(body, artist_vo_record(), "artists");
}

std::vector<RankVo> list_ranks(ServiceContext& ctx) {
    const std::string body = get_authorized_query(ctx, "/app/music/rank/listRanks", {});
    return parse_list_response(body, rank_vo_record(), "ranks");
}

std::vector<CloudSongVo> parse_cloud_song_list(std::string_view body, std::string_view label) {
    return parse_list_response(body, cloud_song_vo_record(), label);
}

std::string rank_songs_path(std::string_view rank_id) {
    return "/app/music/rank/listRankSongs/" + encode_path_segment(rank_id);
}

std::vector<CloudSongCandidate> list_rank_songs(ServiceContext& ctx, const std::string& rank_id) {
    // The base URL is read before the request and handed to to_cloud_song_candidates along with
    // the parsed songs.
    const std::string base = base_url(ctx.env());
    const std::string body = get_authorized_query(ctx, rank_songs_path(rank_id), {});
    return to_cloud_song_candidates(parse_cloud_song_list(body, "rankSongs"), base);
}

std::vector<CloudSongCandidate> list_new_cloud_tracks(ServiceContext& ctx, std::int64_t limit) {
    const std::string base = base_url(ctx.env());
    // The limit goes out as one decimal pair, and nothing here bounds it.
    const std::string body =
        get_authorized_query(ctx, "/app/music/song/listNewSongs", {{"limit", std::to_string(limit)}});
    return to_cloud_song_candidates(parse_cloud_song_list(body, "newSongs"), base);
}

}  // namespace quillora::services
