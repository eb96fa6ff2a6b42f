/*
 * Describes MusicTrack for the JSON record layer by pairing each member with a camelCase key and a
 * value kind, in the struct's member order. The source key takes only "local" or "cloud", and
 * optional members get optional kinds. The two timestamps are declared with records::stamped
 * rather than records::field.
 */
#include "database/track_record.hpp"

namespace quillora::db {

const RecordSchema<MusicTrack>& schema_of(records::Tag<MusicTrack>) {
    namespace k = json::kinds;
    // Built on the first call as a function-local static, whose initialization C++ runs only once
    // even when several threads call at once. Every caller then shares this one schema by
    // reference.
    static const RecordSchema<MusicTrack> schema(
        "MusicTrack", {
                          records::field("id", &MusicTrack::id, k::text()),
                          records::field("source", &MusicTrack::source, k::text_among({"local", "cloud"})),
                          records::field("remoteId", &MusicTrack::remote_id, k::optional_text()),
                          records::field("libraryId", &MusicTrack::library_id, k::optional_text()),
                          records::field("title", &MusicTrack::title, k::text()),
                          records::field("artistName", &MusicTrack::artist_name, k::optional_text()),
                          records::field("album", &MusicTrack::album, k::optional_text()),
                          records::field("duration", &MusicTrack::duration, k::optional_i64()),
                          records::field("coverUrl", &MusicTrack::cover_url, k::optional_text()),
                          records::field("lyric", &MusicTrack::lyric, k::optional_text()),
                          records::field("lyricUrl", &MusicTrack::lyric_url, k::optional_text()),
                          records::field("audioUrl", &MusicTrack::audio_url, k::optional_text()),
                          records::field("localPath", &MusicTrack::local_path, k::optional_text()),
                          records::field("fileHash", &MusicTrack::file_hash, k::optional_text()),
                          records::field("isAvailable", &MusicTrack::is_available, k::boolean()),
                          records::field("isFavorited", &MusicTrack::is_favorited, k::boolean()),
                          records::stamped("createdAt", &MusicTrack::created_at, k::text()),
                          records::stamped("updatedAt", &MusicTrack::updated_at, k::text()),
                      });
    return schema;
}

}  // namespace quillora::db
