/*
 * Defines the read and write schemas for the catalog records, along with the reader and to_json
 * functions that use them. Each schema_of builds its RecordSchema once, as a function-local
 * static, and lists the JSON key, the member and the value kind of each field. The reader and
 * to_json functions obtain a schema by type through records::schema_for. A field list below
 * therefore fixes which keys are read from the service's reply and the order of keys the page
 * receives.
 */
#include "services/records/catalog_records.hpp"

namespace quillora::services {

namespace k = json::kinds;

// All four fields are optional texts. isDefault is among them, so it is kept as the service's text
// and never read as a flag.
const RecordSchema<DictDataDto>& schema_of(records::Tag<DictDataDto>) {
    static const RecordSchema<DictDataDto> schema(
        "DictDataDto", {
                           records::field("dictLabel", &DictDataDto::dict_label, k::optional_text()),
                           records::field("dictValue", &DictDataDto::dict_value, k::optional_text()),
                           records::field("isDefault", &DictDataDto::is_default, k::optional_text()),
                           records::field("remark", &DictDataDto::remark, k::optional_text()),
                       });
    return schema;
}

// id, userId and songCount use the id_text kind and are held as optional texts; songCount is never
// turned into a number here. name is the only field with a plain text kind.
const RecordSchema<PlaylistVo>& schema_of(records::Tag<PlaylistVo>) {
    static const RecordSchema<PlaylistVo> schema(
        "PlaylistVo", {
                          records::field("id", &PlaylistVo::id, k::id_text()),
                          records::field("userId", &PlaylistVo::user_id, k::id_text()),
                          records::field("name", &PlaylistVo::name, k::text()),
                          records::field("coverUrl", &PlaylistVo::cover_url, k::optional_text()),
                          records::field("songCount", &PlaylistVo::song_count, k::id_text()),
                          records::field("isPublic", &PlaylistVo::is_public, k::optional_text()),
                          records::field("category", &PlaylistVo::category, k::optional_text()),
                          records::field("authorName", &PlaylistVo::author_name, k::optional_text()),
                          records::field("createTime", &PlaylistVo::create_time, k::optional_text()),
                      });
    return schema;
}

// As in PlaylistVo, name is the one field with a plain text kind, and id goes through id_text.
const RecordSchema<ArtistVo>& schema_of(records::Tag<ArtistVo>) {
    static const RecordSchema<ArtistVo> schema(
        "ArtistVo", {
                        records::field("id", &ArtistVo::id, k::id_text()),
                        records::field("name", &ArtistVo::name, k::text()),
                        records::field("avatar", &ArtistVo::avatar, k::optional_text()),
                        records::field("area", &ArtistVo::area, k::optional_text()),
                        records::field("introduction", &ArtistVo::introduction, k::optional_text()),
                        records::field("status", &ArtistVo::status, k::optional_text()),
                        records::field("createTime", &ArtistVo::create_time, k::optional_text()),
                    });
    return schema;
}

// sortOrder is read with the id_text kind and kept as an optional text, so any ordering by it done
// on these records compares text, not numbers.
const RecordSchema<RankVo>& schema_of(records::Tag<RankVo>) {
    static const RecordSchema<RankVo> schema(
        "RankVo", {
                      records::field("id", &RankVo::id, k::id_text()),
                      records::field("rankType", &RankVo::rank_type, k::optional_text()),
                      records::field("rankName", &RankVo::rank_name, k::optional_text()),
                      records::field("description", &RankVo::description, k::optional_text()),
                      records::field("coverUrl", &RankVo::cover_url, k::optional_text()),
                      records::field("updateCycle", &RankVo::update_cycle, k::optional_text()),
                      records::field("sortOrder", &RankVo::sort_order, k::id_text()),
                      records::field("status", &RankVo::status, k::optional_text()),
                      records::field("createTime", &RankVo::create_time, k::optional_text()),
                  });
    return schema;
}

// Each function returns a reference into a static schema, so the record stays valid for the
// program's life and is not rebuilt per call.
const json::Record<DictDataDto>& dict_data_dto_record() { return records::schema_for<DictDataDto>().reader(); }
const json::Record<PlaylistVo>& playlist_vo_record() { return records::schema_for<PlaylistVo>().reader(); }
const json::Record<ArtistVo>& artist_vo_record() { return records::schema_for<ArtistVo>().reader(); }
const json::Record<RankVo>& rank_vo_record() { return records::schema_for<RankVo>().reader(); }

// Keys are written in the order of the field lists above, so reordering a list changes the key
// order the page sees.
json::Ordered to_json(const DictDataDto& value) { return records::schema_for<DictDataDto>().write(value); }
json::Ordered to_json(const PlaylistVo& value) { return records::schema_for<PlaylistVo>().write(value); }
json::Ordered to_json(const ArtistVo& value) { return records::schema_for<ArtistVo>().write(value); }
json::Ordered to_json(const RankVo& value) { return records::schema_for<RankVo>().write(value); }

}  // namespace quillora::services
