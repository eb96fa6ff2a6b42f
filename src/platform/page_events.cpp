/*
 * Defines, once each, the schemas that read and write every record exchanged with the page, and
 * builds the two tables, page_events() and page_messages(), that the page's generated contract is
 * taken from. Each schema_of overload is picked by its records::Tag and keeps its schema in a
 * function-local static, so the schema is built on the first call and every later call returns the
 * same object. The event table takes its payload types from those schemas through
 * records::type_of. The one event pages may send each other is relayed through its LyricsSync
 * schema.
 */
#include "platform/page_events.hpp"

#include "core/app_error.hpp"
#include "platform/bridge_script.hpp"

#include "platform/plugins/plugins.hpp"
#include "platform/plugins/updater.hpp"
#include "services/audio_cache.hpp"
#include "services/library_scan.hpp"

namespace quillora::platform {

namespace k = json::kinds;

// Every schema here follows this pattern: a static local that C++ initialises once, even with
// concurrent first callers, and that lives until exit, so returning a reference to it is valid.
const RecordSchema<WindowSize>& schema_of(records::Tag<WindowSize>) {
    static const RecordSchema<WindowSize> schema("WindowSize",
                                                 {records::field("width", &WindowSize::width, k::i64()),
                                                  records::field("height", &WindowSize::height, k::i64())});
    return schema;
}

const RecordSchema<WindowState>& schema_of(records::Tag<WindowState>) {
    static const RecordSchema<WindowState> schema("WindowState",
                                                  {records::field("maximized", &WindowState::maximized, k::boolean()),
                                                   records::field("minimized", &WindowState::minimized, k::boolean())});
    return schema;
}

// text_among limits `state` to the two listed words, so a payload with any other state text does
// not read as a ShortcutEvent.
const RecordSchema<ShortcutEvent>& schema_of(records::Tag<ShortcutEvent>) {
    static const RecordSchema<ShortcutEvent> schema(
        "ShortcutEvent", {records::field("shortcut", &ShortcutEvent::shortcut, k::text()),
                          records::field("state", &ShortcutEvent::state, k::text_among({"Pressed", "Released"}))});
    return schema;
}

// `action` takes only the eight listed words; `position` and `volume` are optional and declared
// with field_omitted_when_none, so a request without them is still a valid record.
const RecordSchema<MediaControlRequest>& schema_of(records::Tag<MediaControlRequest>) {
    static const RecordSchema<MediaControlRequest> schema(
        "MediaControlRequest",
        {records::field("action", &MediaControlRequest::action,
                        k::text_among({"play", "pause", "playpause", "stop", "next", "previous", "seek", "volume"})),
         records::field_omitted_when_none("position", &MediaControlRequest::position, k::optional(k::f64())),
         records::field_omitted_when_none("volume", &MediaControlRequest::volume, k::optional(k::f64()))});
    return schema;
}

// Unlike the optional fields above, the length is declared with plain field, the same call the
// required fields use.
const RecordSchema<UpdateStarted>& schema_of(records::Tag<UpdateStarted>) {
    static const RecordSchema<UpdateStarted> schema(
        "UpdateStarted", {records::field("contentLength", &UpdateStarted::content_length, k::optional(k::u64()))});
    return schema;
}

const RecordSchema<UpdateProgress>& schema_of(records::Tag<UpdateProgress>) {
    static const RecordSchema<UpdateProgress> schema(
        "UpdateProgress", {records::field("chunkLength", &UpdateProgress::chunk_length, k::u64())});
    return schema;
}

// All four fields are optional, so even an empty object reads as a LyricsSync.
const RecordSchema<LyricsSync>& schema_of(records::Tag<LyricsSync>) {
    static const RecordSchema<LyricsSync> schema(
        "LyricsSync",
        {records::field_omitted_when_none("lyric", &LyricsSync::lyric, k::optional_text()),
         records::field_omitted_when_none("currentTime", &LyricsSync::current_time, k::optional(k::f64())),
         records::field_omitted_when_none("trackTitle", &LyricsSync::track_title, k::optional_text()),
         records::field_omitted_when_none("artistName", &LyricsSync::artist_name, k::optional_text())});
    return schema;
}

// any_value hands a node back as its own JSON, so the manifest needs no schema of its own. The
// extra lambda given to the rawJson field returns raw_json unchanged.
const RecordSchema<UpdateInfo>& schema_of(records::Tag<UpdateInfo>) {
    // The manifest is written back as it was read; the page takes it as it is.
    static const json::Kind<json::Ordered> any_value{
        [](const json::Node& value, const json::Context&) { return value.to_json(); }, {}, {"unknown", {}}};
    static const RecordSchema<UpdateInfo> schema(
        "UpdateInfo",
        {records::field("rid", &UpdateInfo::rid, k::u64()),
         records::field("currentVersion", &UpdateInfo::current_version, k::text()),
         records::field("version", &UpdateInfo::version, k::text()),
         records::field("date", &UpdateInfo::date, k::optional_text()),
         records::field("body", &UpdateInfo::body, k::optional_text()),
         records::field("rawJson", &UpdateInfo::raw_json, any_value, [](const json::Ordered& raw) { return raw; })});
    return schema;
}

// Every field is required here: a track missing any of the six keys does not read, so art_url and
// length must be sent as "" and 0 when unknown.
const RecordSchema<MediaControlsTrack>& schema_of(records::Tag<MediaControlsTrack>) {
    static const RecordSchema<MediaControlsTrack> schema(
        "MediaControlsTrack", {records::field("id", &MediaControlsTrack::id, k::text()),
                               records::field("title", &MediaControlsTrack::title, k::text()),
                               records::field("artist", &MediaControlsTrack::artist, k::text()),
                               records::field("album", &MediaControlsTrack::album, k::text()),
                               records::field("artUrl", &MediaControlsTrack::art_url, k::text()),
                               records::field("length", &MediaControlsTrack::length, k::f64())});
    return schema;
}

// The nested track is read through MediaControlsTrack's own input kind wrapped in optional. The
// first call here therefore also builds that schema.
const RecordSchema<MediaControlsState>& schema_of(records::Tag<MediaControlsState>) {
    static const RecordSchema<MediaControlsState> schema(
        "MediaControlsState",
        {records::field("status", &MediaControlsState::status, k::text_among({"playing", "paused", "stopped"})),
         records::field("track", &MediaControlsState::track,
                        k::optional(records::schema_for<MediaControlsTrack>().input_kind())),
         records::field("position", &MediaControlsState::position, k::f64()),
         records::field("volume", &MediaControlsState::volume, k::f64()),
         records::field("seeked", &MediaControlsState::seeked, k::boolean()),
         records::field("canGoNext", &MediaControlsState::can_go_next, k::boolean()),
         records::field("canGoPrevious", &MediaControlsState::can_go_previous, k::boolean())});
    return schema;
}

// Example: rid 7, step kUpdateProgress and data {"chunkLength": 4096} give {"rid": 7, "event":
// "Progress", "data": {"chunkLength": 4096}}. With no data, as for kUpdateFinished, the "data" key
// is left out rather than set to null.
json::Ordered update_download_payload(std::uint32_t rid, std::string_view step, std::optional<json::Ordered> data) {
    json::Ordered payload = json::Ordered::object();
    payload["rid"] = rid;
    payload["event"] = step;
    if (data) payload["data"] = std::move(*data);
    return payload;
}

namespace {

// {"rid", "event", "data"} of each step, as the page can tell them apart by `event`.
json::TypeText update_download_type() {
    // Both records' types are fetched once, before the lambda uses them by pointer, so the
    // pointers stay valid while `out` is built.
    const json::TypeText started = records::type_of<UpdateStarted>();
    const json::TypeText progress = records::type_of<UpdateProgress>();
    const auto step = [](std::string_view name, const json::TypeText* data) {
        std::string text = "{ rid: number; event: '" + std::string(name) + "'";
        if (data) text += "; data: " + data->text;
        return text + " }";
    };
    // The text comes out as the three object types joined by " | ", Started first and Finished
    // last with no data member. The record lists of Started and Progress are appended in that
    // order without removing duplicates.
    json::TypeText out;
    out.text = step(kUpdateStarted, &started) + " | " + step(kUpdateProgress, &progress) + " | " +
               step(kUpdateFinished, nullptr);
    out.records = started.records;
    out.records.insert(out.records.end(), progress.records.begin(), progress.records.end());
    return out;
}

}  // namespace

// This order is the order the contract lists the events in. Only the lyrics-sync row sets
// from_page; every other row leaves it empty, which marks it as an event no page may send.
const std::vector<PageEvent>& page_events() {
    static const std::vector<PageEvent> events = {
        {services::kScanProgressEvent, "A folder's scan moves on.", records::type_of<services::MusicScanProgress>()},
        {services::kMusicCacheProgressEvent, "An online song's download starts, ends or fails.",
         records::type_of<services::MusicCacheProgress>()},
        {kWindowResizedEvent, "The page's window changed size.", records::type_of<WindowSize>()},
        {kWindowStateEvent,
         "The window was maximised, restored or minimised. A window manager may report the new size before the new "
         "state, so the size alone cannot tell that the window is now maximised.",
         records::type_of<WindowState>()},
        {kGlobalShortcutEvent, "A registered global shortcut was pressed or released.",
         records::type_of<ShortcutEvent>()},
        {kMediaControlEvent, "The desktop's media controls ask the player for something.",
         records::type_of<MediaControlRequest>()},
        {kUpdaterDownloadEvent, "One step of an update's download, keyed by the update's resource id.",
         update_download_type()},
        {kLyricsSyncEvent,
         "The lyrics and position of the main page's track, for the desktop-lyrics page: sent by a page, relayed "
         "by the back end to every page.",
         records::type_of<LyricsSync>(),
         [](const json::Node& payload) {
             // The page's payload is read with a fresh default Context, then the record is written
             // back. What is relayed is rebuilt from the record, not passed on as raw JSON.
             return records::value_of(records::schema_for<LyricsSync>().read(payload, json::Context()));
         }},
    };
    return events;
}

// The flag is true only for the media-controls state, the one record here that the page writes.
// That row takes its type from the schema's input_type(), while the two back-end-written rows use
// type_of.
const std::vector<PageMessage>& page_messages() {
    static const std::vector<PageMessage> messages = {
        {"the host's settings that every page it serves receives as window.__QUILLORA__",
         records::type_of<HostDescriptor>(), false},
        {"the rejection of an own command that failed", records::type_of<ErrorPayload>(), false},
        {"the page's message to the desktop host's handler \"mediaControls\"",
         records::schema_for<MediaControlsState>().input_type(), true},
    };
    return messages;
}

}  // namespace quillora::platform
