/*
 * Exposes the page's media player on D-Bus as an MPRIS player and turns the desktop's controls
 * into requests back to the page. `start` registers the root and player interfaces on the bus and
 * asks for the player's bus name, and `attach` routes the page's "mediaControls" script messages
 * to `update`. `update` parses the page's JSON state into `m_state`, compares it with the previous
 * state, and announces the differences with PropertiesChanged and Seeked. Bus calls arrive through
 * `Callbacks`; `property` answers from `m_state`, while `method` and volume writes answer the
 * caller and pass the command to `m_events.request`. An `update` before `start` still stores the
 * state but emits nothing.
 */
#include "hosts/desktop/media_controls.hpp"

#include <algorithm>
#include <cmath>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/page_events.hpp"

namespace quillora::hosts {

namespace {

// Both interfaces are registered on this path, and every signal is emitted from it.
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// `start` registers `interfaces[0]` and `interfaces[1]` of the parsed node, so the root interface
// must stay first and the player second.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// A number the page sent that is not finite counts as none.
double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Builds the record that `m_events.request` receives; position and volume stay empty unless given,
// e.g. `request("seek", 2.5)` carries only a position.
json::Ordered request(std::string_view action, std::optional<double> position = {}, std::optional<double> volume = {}) {
    return records::value_of(platform::MediaControlRequest{std::string(action), position, volume});
}

}  // namespace

// Static trampolines for GDBus and WebKit; `data` is always the `MediaControls` that registered
// them.
struct MediaControls::Callbacks {
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<MediaControls*>(data)->method(interface, name, parameters, invocation);
    }

    // A null from `property` means the name is unknown, so the caller gets UNKNOWN_PROPERTY rather
    // than an empty reply.
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                  const gchar* name, GError** error, gpointer data) {
        GVariant* value = static_cast<MediaControls*>(data)->property(interface, name);
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
    }

    // Only Volume and Rate are writable in the introspection. A volume write is not stored in
    // `m_state`; it goes to the page as a request, and the new value appears once the page reports
    // back. For example, 1.4 is sent as 1.0.
    static gboolean set_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                 const gchar* name, GVariant* value, GError** error, gpointer data) {
        auto* self = static_cast<MediaControls*>(data);
        if (g_strcmp0(interface, kPlayerInterface) == 0 && g_strcmp0(name, "Volume") == 0) {
            // A volume that is no number would reach the page as null: refused, the player keeps its own.
            const double volume = g_variant_get_double(value);
            if (!std::isfinite(volume)) {
                g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "the volume must be a number");
                return FALSE;
            }
            const json::Ordered r = request("volume", {}, std::clamp(volume, 0.0, 1.0));
            if (self->m_events.request) self->m_events.request(r);
            return TRUE;
        }
        // The rate is always 1: setting it changes nothing.
        if (g_strcmp0(interface, kPlayerInterface) == 0 && g_strcmp0(name, "Rate") == 0) return TRUE;
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only", name);
        return FALSE;
    }

    // Drops the message when `from_own_page` says it came from another page; only string payloads
    // are passed to `update`.
    static void message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<MediaControls*>(data);
        if (self->m_events.from_own_page && !self->m_events.from_own_page()) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!jsc_value_is_string(value)) return;
        // The string comes back newly allocated, so it is copied and freed with `g_free`.
        gchar* text = jsc_value_to_string(value);
        const std::string message = text ? text : "";
        g_free(text);
        self->update(message);
    }
};

MediaControls::MediaControls(std::string identity, std::string desktop_entry, Events events)
    : m_identity(std::move(identity)), m_desktop_entry(std::move(desktop_entry)), m_events(std::move(events)) {}

// The message handler is disconnected first so no update runs during teardown, and objects are
// unregistered while `m_bus` is still referenced, before the node info and the bus are released.
MediaControls::~MediaControls() {
    m_message.disconnect();
    if (m_name) g_bus_unown_name(m_name);
    for (unsigned id : m_objects)
        if (id && m_bus) g_dbus_connection_unregister_object(m_bus, id);
    if (m_node) g_dbus_node_info_unref(m_node);
    if (m_bus) g_object_unref(m_bus);
}

// A null bus, or a second call once a bus is held, does nothing. Both interfaces share one vtable
// and pass `this` as user data.
void MediaControls::start(GDBusConnection* bus) {
    if (!bus || m_bus) return;
    m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    m_node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &Callbacks::method_call, &Callbacks::get_property, &Callbacks::set_property, {nullptr}};
    for (int i = 0; i < 2; ++i)
        m_objects[i] = g_dbus_connection_register_object(m_bus, kObjectPath, m_node->interfaces[i], &vtable, this,
                                                         nullptr, nullptr);
    // Queued behind a program that still holds the name (the one ending as this one starts
    // after an update), and taken over once it is gone.
    m_name = g_bus_own_name_on_connection(m_bus, std::string(kMediaPlayerBusName).c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                          nullptr, nullptr, nullptr, nullptr);
}

// The signal's detail must match the handler name registered below, or the messages never reach
// `Callbacks::message`.
void MediaControls::attach(WebKitUserContentManager* content) {
    m_message =
        SignalConnection(content, "script-message-received::mediaControls", G_CALLBACK(&Callbacks::message), this);
    webkit_user_content_manager_register_script_message_handler(content, "mediaControls");
}

// While playing, the position is extrapolated from the last report: `position_s` 10 with 2.5 s
// elapsed since `at_us` gives 12,500,000 µs. The result is never negative and is capped at the
// track length when that length is known, e.g. 12,000,000 for a 12 s track.
std::int64_t MediaControls::position_us() const {
    double seconds = m_state.position_s;
    if (m_state.status == "Playing") seconds += static_cast<double>(g_get_monotonic_time() - m_state.at_us) / 1e6;
    auto us = static_cast<std::int64_t>(std::max(0.0, seconds) * 1e6);
    if (m_state.track.length_us > 0) us = std::min(us, m_state.track.length_us);
    return us;
}

// Without a track this is the protocol's NoTrack path; otherwise the path ends in the number
// `update` gave the track's id.
std::string MediaControls::track_path() const {
    if (!m_state.has_track) return "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    auto it = m_track_numbers.find(m_state.track.id);
    return "/org/mpris/MediaPlayer2/track/" + std::to_string(it == m_track_numbers.end() ? 0 : it->second);
}

// A message that does not parse is dropped, and the current state is left unchanged.
void MediaControls::update(std::string_view message) {
    platform::MediaControlsState body;
    try {
        body = records::schema_for<platform::MediaControlsState>().parse(message);
    } catch (const json::Error&) {
        return;
    }
    State next;
    // The page's lowercase status maps to the protocol's capitalised one; any other value counts
    // as "Stopped".
    next.status = body.status == "playing" ? "Playing" : body.status == "paused" ? "Paused" : "Stopped";
    if (body.track) {
        const platform::MediaControlsTrack& track = *body.track;
        next.has_track = true;
        next.track.id = track.id;
        next.track.title = track.title;
        next.track.artist = track.artist;
        next.track.album = track.album;
        next.track.art_url = track.art_url;
        // Seconds become microseconds, e.g. 215.5 gives 215,500,000; a length that is NaN or
        // negative becomes 0, which counts as unknown below.
        next.track.length_us = static_cast<std::int64_t>(std::max(0.0, finite_or(track.length, 0)) * 1e6);
    }
    // With no track, the player reports "Stopped", whatever status the page sent.
    if (!next.has_track) next.status = "Stopped";
    next.position_s = std::max(0.0, finite_or(body.position, 0));
    next.at_us = g_get_monotonic_time();
    // A missing or non-finite volume keeps the previous one, and the result is clamped to [0, 1].
    next.volume = std::clamp(finite_or(body.volume, m_state.volume), 0.0, 1.0);
    next.can_next = body.can_go_next;
    next.can_previous = body.can_go_previous;
    // Each new track id gets the next number, starting at 1, and keeps it: ids a, b, a give 1, 2,
    // 1.
    if (next.has_track && !m_track_numbers.count(next.track.id)) {
        const auto number = static_cast<unsigned>(m_track_numbers.size() + 1);
        m_track_numbers[next.track.id] = number;
    }

    // `m_state` is replaced before the changed values are built, because `property` reads from
    // `m_state`.
    const State before = m_state;
    m_state = next;
    if (!m_bus) return;
    std::map<std::string, GVariant*> changed;
    if (before.status != next.status) changed["PlaybackStatus"] = property(kPlayerInterface, "PlaybackStatus");
    // Any change to a track field, or a track appearing or going, republishes the whole Metadata.
    if (before.has_track != next.has_track || !(before.track == next.track))
        changed["Metadata"] = property(kPlayerInterface, "Metadata");
    if (before.volume != next.volume) changed["Volume"] = property(kPlayerInterface, "Volume");
    if (before.can_next != next.can_next) changed["CanGoNext"] = property(kPlayerInterface, "CanGoNext");
    if (before.can_previous != next.can_previous)
        changed["CanGoPrevious"] = property(kPlayerInterface, "CanGoPrevious");
    // CanPlay, CanPause and CanSeek depend only on whether there is a track.
    if (before.has_track != next.has_track) {
        for (const char* name : {"CanPlay", "CanPause", "CanSeek"}) changed[name] = property(kPlayerInterface, name);
    }
    // All changed properties go out together in a single PropertiesChanged signal.
    if (!changed.empty()) emit_changed(kPlayerInterface, changed);
    // Seeked carries the extrapolated position and is sent whenever the page marks the message as
    // a seek, even if no property changed.
    if (body.seeked)
        g_dbus_connection_emit_signal(m_bus, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                      g_variant_new("(x)", static_cast<gint64>(position_us())), nullptr);
}

// The builder takes the variants `property` created, so the map needs no separate release.
void MediaControls::emit_changed(const char* interface, const std::map<std::string, GVariant*>& changed) {
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : changed) g_variant_builder_add(&values, "{sv}", name.c_str(), value);
    g_dbus_connection_emit_signal(m_bus, nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", interface, &values, nullptr), nullptr);
}

// Returns a new variant for a known name and null for anything else; the root interface's answers
// are constants.
GVariant* MediaControls::property(std::string_view interface, std::string_view name) const {
    const bool track = m_state.has_track;
    if (interface == kRootInterface) {
        if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
        if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
        if (name == "Identity") return g_variant_new_string(m_identity.c_str());
        if (name == "DesktopEntry") return g_variant_new_string(m_desktop_entry.c_str());
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }
    if (interface != kPlayerInterface) return nullptr;
    if (name == "PlaybackStatus") return g_variant_new_string(m_state.status.c_str());
    // Playback speed is fixed, so the rate and both of its limits are 1.
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return g_variant_new_double(1.0);
    if (name == "Volume") return g_variant_new_double(m_state.volume);
    if (name == "Position") return g_variant_new_int64(position_us());
    if (name == "CanGoNext") return g_variant_new_boolean(m_state.can_next);
    if (name == "CanGoPrevious") return g_variant_new_boolean(m_state.can_previous);
    if (name == "CanPlay" || name == "CanPause" || name == "CanSeek") return g_variant_new_boolean(track);
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
    if (name == "Metadata") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        // The track id is always present, even without a track, using the NoTrack path.
        g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(track_path().c_str()));
        if (track) {
            const Track& t = m_state.track;
            // The length is given only when known, and the artist is sent as a one-element list.
            if (t.length_us > 0) g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(t.length_us));
            g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(t.title.c_str()));
            if (!t.artist.empty()) {
                const char* artists[] = {t.artist.c_str(), nullptr};
                g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
            }
            if (!t.album.empty())
                g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(t.album.c_str()));
            if (!t.art_url.empty())
                g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(t.art_url.c_str()));
        }
        return g_variant_builder_end(&b);
    }
    return nullptr;
}

// Negative targets become 0, and microseconds become seconds: 2,500,000 is sent as 2.5.
void MediaControls::seek_to_us(std::int64_t position) {
    const json::Ordered r = request("seek", static_cast<double>(std::max<std::int64_t>(0, position)) / 1e6);
    if (m_events.request) m_events.request(r);
}

// Each call is answered before it is acted on. Seek and SetPosition without a track get an empty
// reply and do nothing.
void MediaControls::method(std::string_view interface, std::string_view name, GVariant* parameters,
                           GDBusMethodInvocation* invocation) {
    auto ask = [this](std::string_view action) {
        if (m_events.request) m_events.request(request(action));
    };
    // Raise and Quit get an empty reply first; a Quit flushes it before `quit` runs.
    if (interface == kRootInterface) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (name == "Raise" && m_events.raise) {
            m_events.raise();
        } else if (name == "Quit" && m_events.quit) {
            // The program ends without running the loop again: the caller gets its answer first.
            if (m_bus != nullptr) g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
            m_events.quit();
        }
        return;
    }
    // OpenUri is refused, as the root interface lists no URI schemes.
    if (name == "OpenUri") {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                              "the player opens no addresses");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Next") ask("next");
    else if (name == "Previous") ask("previous");
    else if (name == "Pause") ask("pause");
    else if (name == "PlayPause") ask("playpause");
    else if (name == "Stop") ask("stop");
    else if (name == "Play") ask("play");
    else if (name == "Seek" && m_state.has_track) {
        // The offset is relative to the extrapolated position. At 30 s, an offset of -40 s gives
        // -10,000,000 µs, which `seek_to_us` sends as 0; an offset of +20 s on a 40 s track lands
        // at 50 s and asks for the next track.
        gint64 offset = 0;
        g_variant_get(parameters, "(x)", &offset);
        const std::int64_t target = position_us() + offset;
        // Past the end is the next track, as the controls' protocol has it.
        if (m_state.track.length_us > 0 && target > m_state.track.length_us) ask("next");
        else seek_to_us(target);
    } else if (name == "SetPosition" && m_state.has_track) {
        // `&o` borrows the path from `parameters`, so it must not be freed here.
        const gchar* track = nullptr;
        gint64 position = 0;
        g_variant_get(parameters, "(&ox)", &track, &position);
        // A position for another track than the current one, or outside it, is ignored.
        if (track_path() == (track ? track : "") && position >= 0 &&
            (m_state.track.length_us == 0 || position <= m_state.track.length_us))
            seek_to_us(position);
    }
}

}  // namespace quillora::hosts
