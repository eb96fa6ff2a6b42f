#pragma once
// The track record's keys, kinds and interface in the page. The table's own column list, row
// mapping and writers (track_table.cpp) follow the same order.

#include "core/record_schema.hpp"
#include "database/track_table.hpp"

namespace quillora::db {

[[nodiscard]] const RecordSchema<MusicTrack>& schema_of(records::Tag<MusicTrack>);

}  // namespace quillora::db
