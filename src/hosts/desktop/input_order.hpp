#pragma once
// Keeps the window's key presses and pointer presses in the order the user made them.
//
// WebKit sends keyboard and mouse events to the web process through two queues of their own,
// each holding its next event until the web process has answered the one before. While the page
// is busy, key presses wait in their queue and a click made after them goes out first: the focus
// moves to the clicked field before the last keys arrive, and they land in it (the end of an
// address typed into the code field); and a key typed right after a click reaches the page
// before the click has moved the focus, and is lost.
//
// So a press of one kind waits while presses of the other kind are still on their way: the page
// reports each keydown and mousedown it sees (a listener of the host's, first in the capture
// phase), and what was held is handed on in order once the other kind has arrived. Everything
// after a held event waits behind it, so releases and moves keep their places.
//
// A press may also never reach the page (it was leaving, or the X server's first key after a
// click into a field was dropped): then its report never comes, and what waits behind it must go
// on. Whether it will still come is asked of the page, not of the clock: a busy page takes
// seconds a key on a loaded machine, and giving up after a fixed time let a click overtake the
// keys typed before it. While presses are on their way and the page has reported nothing for a
// while, a probe runs in the page after every report it has already queued (a script that waits
// for the next frame and a turn of its event loop, as the press reports do); when two probes in a
// row come back without a report arriving meanwhile, every press the page was given before them
// has been handled without one, and what was held goes on.

#include <deque>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hosts/desktop/gobject_ptr.hpp"

namespace quillora::hosts {

class InputOrder {
public:
    /// How long the page may report nothing while presses are on their way before it is asked,
    /// by a probe, whether it has handled them. Only how often it is asked: no outcome hangs on it.
    static constexpr guint kAskAfterMs = 1000;
    /// Probes in a row that came back without a report before the presses on their way count as lost.
    static constexpr int kQuietProbes = 2;

    InputOrder() = default;
    InputOrder(const InputOrder&) = delete;
    InputOrder& operator=(const InputOrder&) = delete;
    ~InputOrder();

    /// The script that reports the presses, and the handler of its reports; before the view exists.
    void attach(WebKitUserContentManager* content);
    /// Starts following the view's events.
    void set_view(WebKitWebView* view);

private:
    struct Callbacks;
    enum class Kind { Key, Pointer, Other };

    [[nodiscard]] static Kind kind_of(const GdkEvent* event);
    /// Whether the event goes on to the view now (false: it was held).
    bool admit(const GdkEvent* event);
    void arrived(Kind kind);
    void release_held();
    void arm_ask();
    void stop_ask();
    void ask_page();
    void probe_answered(bool answered);
    void give_up();

    GtkWidget* m_view = nullptr;
    SignalConnection m_event;
    SignalConnection m_report;
    int m_keys_on_way = 0;
    int m_presses_on_way = 0;
    std::deque<GdkEvent*> m_held;
    bool m_replaying = false;
    guint m_ask = 0;
    unsigned long m_reports = 0;           ///< every report the page has sent
    unsigned long m_reports_at_probe = 0;  ///< m_reports when the probe in flight was sent
    bool m_probing = false;
    int m_quiet_probes = 0;
    GCancellable* m_probes = nullptr;  ///< cancels the probe in flight when this goes
};

}  // namespace quillora::hosts
