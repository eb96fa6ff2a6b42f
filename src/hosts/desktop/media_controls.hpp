#pragma once
// The desktop's media controls: one MPRIS player on the session bus for the whole run,
// "org.mpris.MediaPlayer2.quillora", whatever the page plays. The page tells it what plays
// through the script message handler "mediaControls" (a JSON text, whenever that changes); the
// player counts the position on by itself while playing. The desktop's requests (play, next,
// seek, volume) go back to the page as the event "quillora://media-control"; Raise and Quit act
// as the tray's "显示窗口" and "退出".
//
// WebKit's own players (one per audio element, under a new name for every song) are switched
// off in the web view, so this is the only one.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/json_read.hpp"
#include "hosts/desktop/gobject_ptr.hpp"

extern "C" {
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GVariant GVariant;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
}

namespace quillora::hosts {

/// The player's name on the session bus.
inline constexpr std::string_view kMediaPlayerBusName = "org.mpris.MediaPlayer2.quillora";

class MediaControls {
public:
    struct Events {
        std::function<void()> raise;
        std::function<void()> quit;
        /// A request for the page's player, {action, position?, volume?}.
        std::function<void(const json::Ordered&)> request;
        /// Whether a message comes from the application's own page.
        std::function<bool()> from_own_page;
    };

    /// `desktop_entry`: the installed launcher's name without ".desktop".
    MediaControls(std::string identity, std::string desktop_entry, Events events);
    ~MediaControls();
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    /// Puts the player on `bus` (null: no session bus, nothing is published).
    void start(GDBusConnection* bus);
    /// Registers the page's message handler on `content`, before the view is created.
    void attach(WebKitUserContentManager* content);
    /// The page's state: a JSON text of its MediaControlsState record. A message that is not
    /// one is ignored.
    void update(std::string_view message);

    struct Track {
        std::string id;  ///< the page's id of the track
        std::string title, artist, album, art_url;
        std::int64_t length_us = 0;
        bool operator==(const Track&) const = default;
    };
    struct State {
        std::string status = "Stopped";  ///< "Playing", "Paused" or "Stopped"
        bool has_track = false;
        Track track;
        double position_s = 0;
        std::int64_t at_us = 0;  ///< monotonic time of the position
        double volume = 1;
        bool can_next = false, can_previous = false;
    };
    [[nodiscard]] const State& state() const noexcept { return m_state; }
    /// The position now, in microseconds, counted on from the last message while playing.
    [[nodiscard]] std::int64_t position_us() const;
    /// The track's object path for the controls.
    [[nodiscard]] std::string track_path() const;

private:
    struct Callbacks;

    void emit_changed(const char* interface, const std::map<std::string, GVariant*>& changed);
    [[nodiscard]] GVariant* property(std::string_view interface, std::string_view name) const;
    void method(std::string_view interface, std::string_view name, GVariant* parameters,
                GDBusMethodInvocation* invocation);
    void seek_to_us(std::int64_t position);

    std::string m_identity;
    std::string m_desktop_entry;
    Events m_events;
    State m_state;
    std::map<std::string, unsigned> m_track_numbers;
    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    unsigned m_objects[2] = {0, 0};
    unsigned m_name = 0;
    SignalConnection m_message;
};

}  // namespace quillora::hosts
