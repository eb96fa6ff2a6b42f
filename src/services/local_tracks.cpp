#include "services/local_tracks.hpp"

#include <algorithm>
#include <string>

#include <sys/stat.h>

#include "core/parallel.hpp"
#include "core/text.hpp"
#include "database/track_list_text.hpp"
#include "services/records/track_records.hpp"

namespace quillora::services {

namespace {
bool path_exists(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat st {};
    char buffer[1024];
    if (path.size() < sizeof buffer) {  // most paths: no allocation for the terminated copy
        path.copy(buffer, path.size());
        buffer[path.size()] = '\0';
        return ::stat(buffer, &st) == 0;
    }
    return ::stat(std::string(path).c_str(), &st) == 0;
}

// Checks each local track's file and stores the new availability of those that changed; returns
// the answer. A large library is checked on a few threads: each check is one system call, and
// they are independent.
std::string answer_with_availability(db::DbState& state, db::TrackListText list) {
    std::vector<char> exists(list.rows.size(), 0);
    for_each_piece(list.rows.size(), 2048, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const db::TrackListText::Row& row = list.rows[i];
            const auto path = list.path(row);
            exists[i] = row.local && path && path_exists(*path) ? 1 : 0;
        }
    });
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        db::TrackListText::Row& row = list.rows[i];
        if (!row.local) continue;
        const bool available = exists[i] != 0;
        if (available == row.available) continue;
        row.available = available;
        try {
            db::set_track_availability(state, list.id(row), available);
        } catch (...) {
            // The answer still tells the truth; the stored flag is fixed by a later list.
        }
    }
    return tracks_to_json_text(list);
}

}  // namespace

std::string list_local_tracks_json(db::DbState& state) {
    return answer_with_availability(state, db::local_tracks_text(state));
}

std::string search_local_tracks_json(db::DbState& state, std::string_view keyword) {
    const std::string_view trimmed = text::trim(keyword);
    if (trimmed.empty()) return list_local_tracks_json(state);
    return answer_with_availability(state, db::local_tracks_text(state, "%" + std::string(trimmed) + "%"));
}

std::string list_favorite_tracks_json(db::DbState& state) {
    return tracks_to_json_text(db::list_favorite_tracks(state));
}

std::string list_downloaded_tracks_json(db::DbState& state) {
    return tracks_to_json_text(db::list_downloaded_tracks(state));
}

}  // namespace quillora::services
