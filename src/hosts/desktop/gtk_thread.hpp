#pragma once
// Moving work onto the GTK thread, where every widget and web-view call must be made.

#include <functional>

namespace quillora::hosts {

/// Runs `task` on the GTK thread: at once when called there, otherwise queued in order.
void on_gtk_thread(std::function<void()> task);

}  // namespace quillora::hosts
