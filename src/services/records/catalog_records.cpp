#include "services/records/catalog_records.hpp"

#include "services/records/record_schema.hpp"

namespace quillora::services {

namespace k = json::kinds;

namespace {

const RecordSchema<DictDataDto>& dict_data_dto_schema() {
    static const RecordSchema<DictDataDto> schema(
        "DictDataDto", {
                           records::field("dictLabel", &DictDataDto::dictLabel, k::optional_text()),
                           records::field("dictValue", &DictDataDto::dictValue, k::optional_text()),
                           records::field("isDefault", &DictDataDto::isDefault, k::optional_text()),
                           records::field("remark", &DictDataDto::remark, k::optional_text()),
                       });
    return schema;
}

const RecordSchema<PlaylistVo>& playlist_vo_schema() {
    static const RecordSchema<PlaylistVo> schema(
        "PlaylistVo", {
                          records::field("id", &PlaylistVo::id, k::id_text()),
                          records::field("userId", &PlaylistVo::userId, k::id_text()),
                          records::field("name", &PlaylistVo::name, k::text()),
                          records::field("coverUrl", &PlaylistVo::coverUrl, k::optional_text()),
                          records::field("songCount", &PlaylistVo::songCount, k::id_text()),
                          records::field("isPublic", &PlaylistVo::isPublic, k::optional_text()),
                          records::field("category", &PlaylistVo::category, k::optional_text()),
                          records::field("authorName", &PlaylistVo::authorName, k::optional_text()),
                          records::field("createTime", &PlaylistVo::createTime, k::optional_text()),
                      });
    return schema;
}

const RecordSchema<ArtistVo>& artist_vo_schema() {
    static const RecordSchema<ArtistVo> schema(
        "ArtistVo", {
                        records::field("id", &ArtistVo::id, k::id_text()),
                        records::field("name", &ArtistVo::name, k::text()),
                        records::field("avatar", &ArtistVo::avatar, k::optional_text()),
                        records::field("area", &ArtistVo::area, k::optional_text()),
                        records::field("introduction", &ArtistVo::introduction, k::optional_text()),
                        records::field("status", &ArtistVo::status, k::optional_text()),
                        records::field("createTime", &ArtistVo::createTime, k::optional_text()),
                    });
    return schema;
}

const RecordSchema<RankVo>& rank_vo_schema() {
    static const RecordSchema<RankVo> schema(
        "RankVo", {
                      records::field("id", &RankVo::id, k::id_text()),
                      records::field("rankType", &RankVo::rankType, k::optional_text()),
                      records::field("rankName", &RankVo::rankName, k::optional_text()),
                      records::field("description", &RankVo::description, k::optional_text()),
                      records::field("coverUrl", &RankVo::coverUrl, k::optional_text()),
                      records::field("updateCycle", &RankVo::updateCycle, k::optional_text()),
                      records::field("sortOrder", &RankVo::sortOrder, k::id_text()),
                      records::field("status", &RankVo::status, k::optional_text()),
                      records::field("createTime", &RankVo::createTime, k::optional_text()),
                  });
    return schema;
}

}  // namespace

const json::Record<DictDataDto>& dict_data_dto_record() { return dict_data_dto_schema().reader(); }
const json::Record<PlaylistVo>& playlist_vo_record() { return playlist_vo_schema().reader(); }
const json::Record<ArtistVo>& artist_vo_record() { return artist_vo_schema().reader(); }
const json::Record<RankVo>& rank_vo_record() { return rank_vo_schema().reader(); }

json::Ordered to_json(const DictDataDto& value) { return dict_data_dto_schema().write(value); }
json::Ordered to_json(const PlaylistVo& value) { return playlist_vo_schema().write(value); }
json::Ordered to_json(const ArtistVo& value) { return artist_vo_schema().write(value); }
json::Ordered to_json(const RankVo& value) { return rank_vo_schema().write(value); }

}  // namespace quillora::services
