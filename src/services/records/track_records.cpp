#include "services/records/track_records.hpp"

#include <algorithm>
#include <array>
#include <thread>
#include <type_traits>

#include "core/json_text.hpp"
#include "core/parallel.hpp"
#include "database/track_fields.hpp"
#include "database/track_record.hpp"

namespace quillora::services {

using namespace db::track_fields;
using db::MusicTrack;
using db::TrackListText;

namespace {

// `{"id":`, `,"source":`, ...: the text before each value in a track's JSON object, with the
// keys of the record's schema, whose fields are in the table's order.
const std::array<std::string, kFieldCount>& key_prefixes() {
    static const std::array<std::string, kFieldCount> prefixes = [] {
        const auto& fields = records::schema_for<MusicTrack>().info().fields;
        std::array<std::string, kFieldCount> out;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            out[i] = (i ? ",\"" : "{\"") + std::string(fields.at(i).key) + "\":";
        return out;
    }();
    return prefixes;
}

template <class M>
void append_field(std::string& out, const M& value) {
    if constexpr (std::is_same_v<M, Text>) json::append_string(out, value);
    else if constexpr (std::is_same_v<M, OptText>) json::append_optional_string(out, value);
    else if constexpr (std::is_same_v<M, OptInt>) json::append_optional_integer(out, value);
    else json::append_bool(out, value);
}

void append_tracks(std::string& out, const MusicTrack* first, const MusicTrack* last) {
    const auto& prefixes = key_prefixes();
    std::size_t estimate = 0;
    for (const MusicTrack* t = first; t != last; ++t)
        estimate += 320 + t->id.size() + t->title.size() + (t->local_path ? t->local_path->size() : 0) +
                    (t->library_id ? t->library_id->size() : 0) + (t->audio_url ? t->audio_url->size() : 0) +
                    (t->lyric ? t->lyric->size() : 0);
    out.reserve(out.size() + estimate);
    for (const MusicTrack* t = first; t != last; ++t) {
        if (t != first) out += ',';
        for_each_field([&](const auto& f, std::size_t i) {
            out += prefixes[i];
            append_field(out, *t.*f.member);
        });
        out += '}';
    }
}

// One column of a row read into list text, as append_field writes it from a record.
template <class M>
void append_cell(std::string& out, const TrackListText& list, const TrackListText::Row& r, std::size_t col,
                 const Field<M>& f) {
    out += key_prefixes()[col];
    const TrackListText::Cell& cell = r.cells[col];
    if constexpr (std::is_same_v<M, bool>) {
        json::append_bool(out, f.member == &MusicTrack::is_available ? r.available : cell.size != 0);
    } else if (cell.null) {
        out += "null";
    } else if constexpr (std::is_same_v<M, OptInt>) {
        out += list.value(cell);
    } else {
        json::append_string(out, list.value(cell));
    }
}

}  // namespace

json::Ordered track_to_json(const MusicTrack& t) { return records::schema_for<MusicTrack>().write(t); }

std::string tracks_to_json_text(const std::vector<MusicTrack>& tracks) {
    // A large list is written in pieces at once, then joined.
    std::vector<std::string> pieces(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t used =
        for_each_piece(tracks.size(), 4096, [&](std::size_t piece, std::size_t begin, std::size_t end) {
            append_tracks(pieces[piece], tracks.data() + begin, tracks.data() + end);
        });
    if (used == 1) {
        std::string out = "[" + std::move(pieces[0]);  // one piece: no copy of it
        out += ']';
        return out;
    }
    std::size_t size = 2 + used;
    for (std::size_t i = 0; i < used; ++i) size += pieces[i].size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < used; ++i) {
        if (i && !pieces[i].empty()) out += ',';
        out += pieces[i];
        std::string().swap(pieces[i]);
    }
    out += ']';
    return out;
}

std::string tracks_to_json_text(const TrackListText& list) {
    // One piece: on a busy machine threads that each write a part and a join that copies the
    // parts took longer than writing the whole at once.
    std::size_t size = 2;
    for (const TrackListText::Row& r : list.rows) {
        size += 300;  // keys, quotes and literals
        for (const TrackListText::Cell& cell : r.cells) size += cell.size;
    }
    std::string out;
    out.reserve(size + size / 16);  // and room for escapes
    out += '[';
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (i) out += ',';
        for_each_field([&](const auto& f, std::size_t col) { append_cell(out, list, list.rows[i], col, f); });
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace quillora::services
