#pragma once
// Every event the back end sends to the page, with the record its payload is: the one table the
// page's generated contract takes the event names and payload types from. The hosts and plugins
// that send them write each payload with its record's schema; an event that one page sends to
// the others through the event plugin is relayed only as its record reads. Beside them, the
// records that the page exchanges with a host or a plugin outside the commands (a plugin's
// answer, a message to the desktop host), which the contract takes from page_messages().

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"

namespace quillora::platform {

/// The payload of kWindowResizedEvent, in physical pixels.
struct WindowSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
/// The payload of kWindowStateEvent.
struct WindowState {
    bool maximized = false;
    bool minimized = false;
};
/// The payload of kGlobalShortcutEvent.
struct ShortcutEvent {
    std::string shortcut;
    std::string state;  ///< "Pressed" or "Released"
};
/// The payload of kMediaControlEvent: a request of the desktop's media controls; `position` in
/// seconds (a seek), `volume` from 0 to 1.
struct MediaControlRequest {
    std::string action;
    std::optional<double> position;
    std::optional<double> volume;
};
/// The `data` of an update download's "Started" step: the package's length when known.
struct UpdateStarted {
    std::optional<std::uint64_t> content_length;
};
/// The `data` of a "Progress" step: the bytes just received.
struct UpdateProgress {
    std::uint64_t chunk_length = 0;
};

/// The main page's lyrics for the desktop-lyrics page, sent by a page through the event plugin:
/// each key present replaces what the lyrics page shows; `current_time` in seconds.
struct LyricsSync {
    std::optional<std::string> lyric;
    std::optional<double> current_time;
    std::optional<std::string> track_title;
    std::optional<std::string> artist_name;
};

/// The update the updater plugin's "check" offers, which the page passes back by its `rid`.
struct UpdateInfo {
    std::uint64_t rid = 0;
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body;  ///< the release notes
    json::Ordered raw_json;           ///< the update manifest as read
};

/// The track of a MediaControlsState.
struct MediaControlsTrack {
    std::string id;  ///< the player's own id of the track; the host turns it into the controls' id
    std::string title;
    std::string artist;
    std::string album;
    std::string art_url;  ///< an absolute address of the cover, or "" without one
    double length = 0;    ///< seconds; 0 when unknown
};
/// What the desktop's media controls show, as the page sends it to the desktop host's message
/// handler "mediaControls" whenever the player's state changes.
struct MediaControlsState {
    std::string status;  ///< "playing", "paused" or "stopped"
    std::optional<MediaControlsTrack> track;
    double position = 0;  ///< seconds, at the moment of the message
    double volume = 1;
    bool seeked = false;  ///< the position jumped (a seek), which the controls announce
    bool can_go_next = false;
    bool can_go_previous = false;
};

[[nodiscard]] const RecordSchema<WindowSize>& schema_of(records::Tag<WindowSize>);
[[nodiscard]] const RecordSchema<WindowState>& schema_of(records::Tag<WindowState>);
[[nodiscard]] const RecordSchema<ShortcutEvent>& schema_of(records::Tag<ShortcutEvent>);
[[nodiscard]] const RecordSchema<MediaControlRequest>& schema_of(records::Tag<MediaControlRequest>);
[[nodiscard]] const RecordSchema<UpdateStarted>& schema_of(records::Tag<UpdateStarted>);
[[nodiscard]] const RecordSchema<UpdateProgress>& schema_of(records::Tag<UpdateProgress>);
[[nodiscard]] const RecordSchema<LyricsSync>& schema_of(records::Tag<LyricsSync>);
[[nodiscard]] const RecordSchema<UpdateInfo>& schema_of(records::Tag<UpdateInfo>);
[[nodiscard]] const RecordSchema<MediaControlsTrack>& schema_of(records::Tag<MediaControlsTrack>);
[[nodiscard]] const RecordSchema<MediaControlsState>& schema_of(records::Tag<MediaControlsState>);

/// The event whose payload is a LyricsSync.
inline constexpr std::string_view kLyricsSyncEvent = "lyrics-sync";

/// The steps of an update's download, in the order they come.
inline constexpr std::string_view kUpdateStarted = "Started";
inline constexpr std::string_view kUpdateProgress = "Progress";
inline constexpr std::string_view kUpdateFinished = "Finished";

/// The payload of kUpdaterDownloadEvent for one step: {"rid", "event", "data"?}, `data` the
/// step's record ("Finished" has none).
[[nodiscard]] json::Ordered update_download_payload(std::uint32_t rid, std::string_view step,
                                                    std::optional<json::Ordered> data);

struct PageEvent {
    std::string_view name;
    std::string_view doc;
    json::TypeText payload;
    /// For an event that pages send one another: the payload a page gave, read as its record
    /// and written again (throws json::Error when it does not read). Empty for the back end's
    /// own events, which no page may send.
    std::function<json::Ordered(const json::Node&)> from_page;
};

/// Every event, in one order.
[[nodiscard]] const std::vector<PageEvent>& page_events();

/// A record that the page and a host or plugin exchange outside the commands and events.
struct PageMessage {
    std::string_view where;  ///< what carries it, for the contract's reader
    json::TypeText type;
    bool sent;  ///< the page sends it (the back end reads it); else the back end writes it
};

/// Every such record, in one order.
[[nodiscard]] const std::vector<PageMessage>& page_messages();

}  // namespace quillora::platform
