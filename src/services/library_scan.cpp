#include "services/library_scan.hpp"

#include <algorithm>
#include <span>

#include <sys/stat.h>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "database/track_bulk_write.hpp"
#include "database/track_table.hpp"

namespace quillora::services {

namespace {

// Makes `t` the record of a found file. The texts are assigned into the record's own, so a record
// filled again and again allocates only for a text longer than any before it.
void fill_local_track(db::MusicTrack& t, const FoundFile& file, const std::string& library_id) {
    t.id.assign("local:").append(file.path);
    t.source.assign("local");
    t.remote_id.reset();
    if (t.library_id) t.library_id->assign(library_id);
    else t.library_id = library_id;
    t.title.assign(file.title);
    if (t.local_path) t.local_path->assign(file.path);
    else t.local_path = file.path;
    t.is_available = true;
    t.is_favorited = false;
}

void send(const ProgressFn& progress, const MusicScanProgress& payload) {
    if (!progress) return;
    try {
        progress(payload);
    } catch (...) {
        // A progress report that cannot be delivered never fails the scan.
    }
}

}  // namespace

const RecordSchema<MusicScanProgress>& schema_of(records::Tag<MusicScanProgress>) {
    namespace k = json::kinds;
    static const RecordSchema<MusicScanProgress> schema(
        "MusicScanProgress",
        {records::field("libraryId", &MusicScanProgress::library_id, k::text()),
         records::field("phase", &MusicScanProgress::phase, k::text_among({"scanning", "importing", "done"})),
         records::field("current", &MusicScanProgress::current, k::u64()),
         records::field("total", &MusicScanProgress::total, k::u64()),
         records::field("message", &MusicScanProgress::message, k::text()),
         records::field_omitted_when_none("skipped", &MusicScanProgress::skipped, k::optional(k::u64())),
         records::field_omitted_when_none("skippedPaths", &MusicScanProgress::skipped_paths,
                                          k::optional(k::text_list()))});
    return schema;
}

const RecordSchema<ScanMusicLibraryResult>& schema_of(records::Tag<ScanMusicLibraryResult>) {
    namespace k = json::kinds;
    static const RecordSchema<ScanMusicLibraryResult> schema(
        "ScanMusicLibraryResult",
        {records::field("library", &ScanMusicLibraryResult::library, records::schema_for<db::MusicLibrary>().kind()),
         records::field("scanned", &ScanMusicLibraryResult::scanned, k::u64()),
         records::field("insertedOrUpdated", &ScanMusicLibraryResult::inserted_or_updated, k::u64()),
         records::field("skipped", &ScanMusicLibraryResult::skipped, k::u64()),
         records::field("skippedPaths", &ScanMusicLibraryResult::skipped_paths, k::text_list())});
    return schema;
}

db::MusicLibrary add_music_library(db::DbState& state, std::string_view path, const std::optional<std::string>& name) {
    const std::string trimmed(text::trim(path));
    if (trimmed.empty()) throw AppError::invalid_input("音乐目录不能为空");
    refuse_nul(trimmed);
    const std::string canonical = canonical_path(trimmed);
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid_input("路径不是有效目录: " + trimmed);

    const std::string path_text = text::utf8_lossy(canonical);
    const std::string id = "library:" + path_text;
    std::optional<std::string> display = name;
    if (!display) {
        const std::size_t slash = canonical.rfind('/');
        std::string last = canonical.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!last.empty()) display = text::utf8_lossy(last);  // the root folder has no name
    }
    db::upsert_library(state, id, path_text, display);
    auto stored = db::find_library_by_path(state, path_text);
    if (!stored) throw AppError::custom("音乐目录保存后未找到");
    return *stored;
}

ScanMusicLibraryResult scan_music_library(db::DbState& state, std::string_view library_id, const ProgressFn& progress,
                                          ScanOptions options) {
    const auto library = db::find_library_by_id(state, library_id);
    if (!library) throw AppError::not_found("音乐目录不存在: " + std::string(library_id));
    struct stat st {};
    if (library->path.find('\0') != std::string::npos || ::stat(library->path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        throw AppError::invalid_input("音乐目录不可访问: " + library->path);

    // The walk ends before anything is written or sent.
    const AudioWalk walk = collect_audio_files(library->path);
    const std::vector<FoundFile>& files = walk.files;
    const std::uint64_t total = files.size();
    const std::string id(library_id);

    // Whether most rows are new (a first scan): the stored rows of this folder are what a rescan
    // finds again.
    const db::TrackCounts counts = db::count_tracks(state, library->id);
    const std::size_t fresh = files.size() - std::min(files.size(), counts.of_library);
    const bool all_at_once =
        fresh >= std::max<std::size_t>(1, options.bulk_threshold) && fresh * 2 >= counts.all + fresh;

    send(progress, {id, "scanning", 0, total, "开始扫描，发现 " + std::to_string(total) + " 个音频文件", {}, {}});

    const auto report_written = [&](std::size_t begin, std::size_t end) {
        // Each file's report follows its write; in batches, once the batch is committed and the
        // lock released.
        for (std::size_t i = begin; i < end; ++i) {
            if (i % 10 == 0 || i + 1 == files.size())
                send(progress, {id,
                                "importing",
                                i + 1,
                                total,
                                "导入进度: " + std::to_string(i + 1) + "/" + std::to_string(total),
                                {},
                                {}});
        }
    };
    const std::size_t batch = std::max<std::size_t>(1, options.batch_size);
    std::optional<db::BulkTrackWrites> bulk;
    if (all_at_once || files.size() > batch) bulk.emplace(state);
    if (all_at_once) {
        // One record, filled for each file as it is written: a record per file would cost more in
        // allocations and fresh memory than the inserts. The reports go out as the rows are
        // written, so that the page sees the scan move on; the receivers only pass them on and
        // never wait for the database.
        db::MusicTrack row;
        std::optional<AppError> failure;
        (void)db::write_new_tracks(
            state, files.size(),
            [&](std::size_t i) -> const db::MusicTrack& {
                fill_local_track(row, files[i], library->id);
                return row;
            },
            failure, [&](std::size_t written) { report_written(written - 1, written); });
        if (failure) throw *failure;
    } else {
        // The batch's records are filled before the lock is taken (only the writes hold it), into
        // the same records batch after batch.
        std::vector<db::MusicTrack> rows(std::min(batch, files.size()));
        for (std::size_t begin = 0; begin < files.size(); begin += batch) {
            const std::size_t end = std::min(files.size(), begin + batch);
            for (std::size_t i = begin; i < end; ++i) fill_local_track(rows[i - begin], files[i], library->id);
            std::optional<AppError> failure;
            const std::size_t written = begin + db::write_tracks(state, std::span(rows.data(), end - begin), failure);
            report_written(begin, written);
            if (failure) throw *failure;
        }
    }

    // The folder's stamp is the scan's last commit, still under the scan's settings; their end
    // hands the checkpoint to the connection's helper thread.
    db::mark_library_scanned(state, library->id, static_cast<std::int64_t>(total));
    bulk.reset();
    auto after = db::find_library_by_id(state, library->id);
    if (!after) throw AppError::custom("扫描后音乐目录未找到");
    send(progress, {id, "done", total, total, "扫描完成，共 " + std::to_string(total) + " 首歌曲", walk.skipped,
                    walk.skipped_paths});
    return {std::move(*after), total, total, walk.skipped, walk.skipped_paths};
}

}  // namespace quillora::services
