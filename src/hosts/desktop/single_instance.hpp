#pragma once
// One program per session: the first start owns the application's identifier as a name on the
// session bus and answers org.freedesktop.Application there; a second start finds the name
// taken, asks the first one to show its window and ends. Two programs on one profile would
// write the same queue, settings and database over each other.

#include <functional>
#include <string>

extern "C" {
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
}

namespace quillora::hosts {

class SingleInstance {
public:
    enum class Role {
        First,   ///< this start owns the name
        Second,  ///< another start owns it
        Alone,   ///< no session bus: nothing to ask, the program runs
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Connects to the session bus and asks for the name `app_id` (e.g. "com.brelwin.tauri").
    Role acquire(const std::string& app_id);
    /// A second start: asks the first one to show its window. False when it did not answer.
    bool activate_first();
    /// The first start: `show` runs on the main loop whenever another start asks.
    void serve(std::function<void()> show);
    /// Gives the name up, so that a program started next (the restart after an update) runs.
    void release();
    /// The session bus, or null without one.
    [[nodiscard]] GDBusConnection* bus() const noexcept { return m_bus; }

private:
    struct Callbacks;

    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    std::string m_name;
    std::string m_path;
    unsigned m_object = 0;
    bool m_owned = false;
    std::function<void()> m_show;
};

}  // namespace quillora::hosts
