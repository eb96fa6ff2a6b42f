#pragma once
// The catalog's records: playlist categories, catalog playlists, artists and ranking lists. They
// are read from the service's reply, kinds checked only, and written to the page unchanged.

#include <optional>
#include <string>

#include "core/record_schema.hpp"

namespace quillora::services {

/// One playlist category (a row of the service's dictionary).
struct DictDataDto {
    std::optional<std::string> dict_label;
    std::optional<std::string> dict_value;
    std::optional<std::string> is_default;
    std::optional<std::string> remark;
};

/// One playlist of a category, or one public playlist.
struct PlaylistVo {
    std::optional<std::string> id;
    std::optional<std::string> user_id;
    std::string name;
    std::optional<std::string> cover_url;
    std::optional<std::string> song_count;
    std::optional<std::string> is_public;
    std::optional<std::string> category;
    std::optional<std::string> author_name;
    std::optional<std::string> create_time;
};

/// One artist.
struct ArtistVo {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> avatar;
    std::optional<std::string> area;
    std::optional<std::string> introduction;
    std::optional<std::string> status;
    std::optional<std::string> create_time;
};

/// One ranking list.
struct RankVo {
    std::optional<std::string> id;
    std::optional<std::string> rank_type;
    std::optional<std::string> rank_name;
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::optional<std::string> update_cycle;
    std::optional<std::string> sort_order;
    std::optional<std::string> status;
    std::optional<std::string> create_time;
};

[[nodiscard]] const RecordSchema<DictDataDto>& schema_of(records::Tag<DictDataDto>);
[[nodiscard]] const RecordSchema<PlaylistVo>& schema_of(records::Tag<PlaylistVo>);
[[nodiscard]] const RecordSchema<ArtistVo>& schema_of(records::Tag<ArtistVo>);
[[nodiscard]] const RecordSchema<RankVo>& schema_of(records::Tag<RankVo>);
[[nodiscard]] const json::Record<DictDataDto>& dict_data_dto_record();
[[nodiscard]] const json::Record<PlaylistVo>& playlist_vo_record();
[[nodiscard]] const json::Record<ArtistVo>& artist_vo_record();
[[nodiscard]] const json::Record<RankVo>& rank_vo_record();

/// One object per record, keys in field order, texts that are none as null.
[[nodiscard]] json::Ordered to_json(const DictDataDto& value);
[[nodiscard]] json::Ordered to_json(const PlaylistVo& value);
[[nodiscard]] json::Ordered to_json(const ArtistVo& value);
[[nodiscard]] json::Ordered to_json(const RankVo& value);

}  // namespace quillora::services
