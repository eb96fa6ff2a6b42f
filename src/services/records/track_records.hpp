#pragma once
// The JSON forms of the track record (db::MusicTrack): one object, and the text of a list's
// array, written from records or from the local lists read into answer text.

#include <string>
#include <vector>

#include "core/json_read.hpp"
#include "database/track_list_text.hpp"
#include "database/track_table.hpp"

namespace quillora::services {

/// The record as a JSON object with its 18 keys in record order.
[[nodiscard]] json::Ordered track_to_json(const db::MusicTrack& track);

/// The JSON array of the records in their order, each as track_to_json writes it, written
/// straight to text: a large library's lists are answered without building a value tree first.
[[nodiscard]] std::string tracks_to_json_text(const std::vector<db::MusicTrack>& tracks);

/// The JSON array of the rows in their order, each with its current availability: the same text
/// as tracks_to_json_text of the same rows read as records.
[[nodiscard]] std::string tracks_to_json_text(const db::TrackListText& list);

}  // namespace quillora::services
