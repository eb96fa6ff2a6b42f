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
// after a held event waits behind it, so releases and moves keep their places. When the page
// reports nothing for kGiveUpMs while presses are on their way (one that never reached it: the
// page was leaving), they are given up on and what was held goes on.

#include <deque>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hosts/desktop/gobject_ptr.hpp"

namespace quillora::hosts {

class InputOrder {
public:
    /// How long the page may report nothing while presses are on their way before the events held
    /// behind them go on anyway. A busy page takes tens of milliseconds a key.
    static constexpr guint kGiveUpMs = 1000;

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
    void arm_give_up();
    void stop_give_up();

    GtkWidget* m_view = nullptr;
    SignalConnection m_event;
    SignalConnection m_report;
    int m_keys_on_way = 0;
    int m_presses_on_way = 0;
    std::deque<GdkEvent*> m_held;
    bool m_replaying = false;
    guint m_give_up = 0;
};

}  // namespace quillora::hosts
