#include "services/records/catalog_records.hpp"

namespace quillora::services {

namespace k = json::kinds;
using json::text_or_null;

const json::Record<DictDataDto>& dict_data_dto_record() {
    static const json::Record<DictDataDto> record("DictDataDto", {
        json::field("dictLabel", &DictDataDto::dictLabel, k::optional_text()),
        json::field("dictValue", &DictDataDto::dictValue, k::optional_text()),
        json::field("isDefault", &DictDataDto::isDefault, k::optional_text()),
        json::field("remark", &DictDataDto::remark, k::optional_text()),
    });
    return record;
}

const json::Record<PlaylistVo>& playlist_vo_record() {
    static const json::Record<PlaylistVo> record("PlaylistVo", {
        json::field("id", &PlaylistVo::id, k::id_text()),
        json::field("userId", &PlaylistVo::userId, k::id_text()),
        json::field("name", &PlaylistVo::name, k::text()),
        json::field("coverUrl", &PlaylistVo::coverUrl, k::optional_text()),
        json::field("songCount", &PlaylistVo::songCount, k::id_text()),
        json::field("isPublic", &PlaylistVo::isPublic, k::optional_text()),
        json::field("category", &PlaylistVo::category, k::optional_text()),
        json::field("authorName", &PlaylistVo::authorName, k::optional_text()),
        json::field("createTime", &PlaylistVo::createTime, k::optional_text()),
    });
    return record;
}

const json::Record<ArtistVo>& artist_vo_record() {
    static const json::Record<ArtistVo> record("ArtistVo", {
        json::field("id", &ArtistVo::id, k::id_text()),
        json::field("name", &ArtistVo::name, k::text()),
        json::field("avatar", &ArtistVo::avatar, k::optional_text()),
        json::field("area", &ArtistVo::area, k::optional_text()),
        json::field("introduction", &ArtistVo::introduction, k::optional_text()),
        json::field("status", &ArtistVo::status, k::optional_text()),
        json::field("createTime", &ArtistVo::createTime, k::optional_text()),
    });
    return record;
}

const json::Record<RankVo>& rank_vo_record() {
    static const json::Record<RankVo> record("RankVo", {
        json::field("id", &RankVo::id, k::id_text()),
        json::field("rankType", &RankVo::rankType, k::optional_text()),
        json::field("rankName", &RankVo::rankName, k::optional_text()),
        json::field("description", &RankVo::description, k::optional_text()),
        json::field("coverUrl", &RankVo::coverUrl, k::optional_text()),
        json::field("updateCycle", &RankVo::updateCycle, k::optional_text()),
        json::field("sortOrder", &RankVo::sortOrder, k::id_text()),
        json::field("status", &RankVo::status, k::optional_text()),
        json::field("createTime", &RankVo::createTime, k::optional_text()),
    });
    return record;
}

json::Ordered to_json(const DictDataDto& v) {
    json::Ordered out = json::Ordered::object();
    out["dictLabel"] = text_or_null(v.dictLabel);
    out["dictValue"] = text_or_null(v.dictValue);
    out["isDefault"] = text_or_null(v.isDefault);
    out["remark"] = text_or_null(v.remark);
    return out;
}

json::Ordered to_json(const PlaylistVo& v) {
    json::Ordered out = json::Ordered::object();
    out["id"] = text_or_null(v.id);
    out["userId"] = text_or_null(v.userId);
    out["name"] = v.name;
    out["coverUrl"] = text_or_null(v.coverUrl);
    out["songCount"] = text_or_null(v.songCount);
    out["isPublic"] = text_or_null(v.isPublic);
    out["category"] = text_or_null(v.category);
    out["authorName"] = text_or_null(v.authorName);
    out["createTime"] = text_or_null(v.createTime);
    return out;
}

json::Ordered to_json(const ArtistVo& v) {
    json::Ordered out = json::Ordered::object();
    out["id"] = text_or_null(v.id);
    out["name"] = v.name;
    out["avatar"] = text_or_null(v.avatar);
    out["area"] = text_or_null(v.area);
    out["introduction"] = text_or_null(v.introduction);
    out["status"] = text_or_null(v.status);
    out["createTime"] = text_or_null(v.createTime);
    return out;
}

json::Ordered to_json(const RankVo& v) {
    json::Ordered out = json::Ordered::object();
    out["id"] = text_or_null(v.id);
    out["rankType"] = text_or_null(v.rankType);
    out["rankName"] = text_or_null(v.rankName);
    out["description"] = text_or_null(v.description);
    out["coverUrl"] = text_or_null(v.coverUrl);
    out["updateCycle"] = text_or_null(v.updateCycle);
    out["sortOrder"] = text_or_null(v.sortOrder);
    out["status"] = text_or_null(v.status);
    out["createTime"] = text_or_null(v.createTime);
    return out;
}

}  // namespace quillora::services
