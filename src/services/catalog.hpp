#pragma once
// The online catalog: playlist categories, catalog playlists, artists, ranking lists, the songs
// of a ranking list and the newest songs. Each call is one GET through get_authorized_query
// (the token goes along when one is stored); nothing is cached and nothing is retried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/context.hpp"
#include "services/records/catalog_records.hpp"
#include "services/records/song_records.hpp"

namespace quillora::services {

[[nodiscard]] std::vector<DictDataDto> list_categories(ServiceContext& ctx);
[[nodiscard]] std::vector<PlaylistVo> list_by_category(ServiceContext& ctx, const std::string& category,
                                                       std::int64_t page_num, std::int64_t page_size);
[[nodiscard]] std::vector<PlaylistVo> list_public_playlists(ServiceContext& ctx, std::int64_t page_num,
                                                            std::int64_t page_size);
/// `area` goes out only when it is given and not empty (untrimmed: one blank is sent).
[[nodiscard]] std::vector<ArtistVo> list_artists(ServiceContext& ctx, const std::optional<std::string>& area);
[[nodiscard]] std::vector<RankVo> list_ranks(ServiceContext& ctx);

/// The service's songs of a list reply: a plain `data` array, else a page's `records`; the
/// label names the list in the error of a reply neither reading accepts.
[[nodiscard]] std::vector<CloudSongVo> parse_cloud_song_list(std::string_view body, std::string_view label);

/// The request path of a ranking list's songs: the id as one percent-encoded path segment, so
/// that a "/", "?" or "#" inside it cannot reach another path or the query.
[[nodiscard]] std::string rank_songs_path(std::string_view rank_id);

/// The songs of a ranking list as candidates.
[[nodiscard]] std::vector<CloudSongCandidate> list_rank_songs(ServiceContext& ctx, const std::string& rank_id);
/// The newest songs as candidates.
[[nodiscard]] std::vector<CloudSongCandidate> list_new_cloud_tracks(ServiceContext& ctx, std::int64_t limit);

}  // namespace quillora::services
