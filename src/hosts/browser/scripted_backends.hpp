#pragma once
// Stand-ins for the dialogs, notifications, global shortcuts and the opener of the browser host.
// Nothing reaches the system: every call is recorded for tests to read, dialogs take their
// answers from a queue that tests fill (an empty queue cancels), and tests press shortcuts.
// The backend calls come on the main loop; the test routes come from server threads.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json_read.hpp"
#include "platform/plugins/backends.hpp"

namespace quillora::hosts {

class ScriptedBackends final : public platform::DialogBackend,
                               public platform::NotificationBackend,
                               public platform::ShortcutBackend,
                               public platform::OpenerBackend {
public:
    // platform::DialogBackend
    void open(const platform::FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) override;
    void save(const platform::FileDialogOptions& options,
              std::function<void(std::optional<std::string>)> done) override;
    void message(const platform::MessageDialogOptions& options, std::function<void(bool)> done) override;
    // platform::NotificationBackend
    void notify(const std::string& title, const std::string& body, const std::string& icon) override;
    // platform::ShortcutBackend
    bool register_shortcut(const std::string& accelerator, std::function<void(const std::string&)> on_event) override;
    void unregister_shortcut(const std::string& accelerator) override;
    // platform::OpenerBackend
    void open_url(const std::string& url) override;
    void reveal(const std::string& path) override;

    /// {"calls": [{"kind": ..., ...}], "shortcuts": [registered accelerators], "answers": N}
    [[nodiscard]] json::Ordered snapshot() const;
    /// Queues dialog answers: for open a path, a list of paths or null; for save a path or null;
    /// for message a boolean.
    void queue_answers(const json::Ordered& answers);
    /// The press handler of a registered accelerator, or none.
    [[nodiscard]] std::function<void(const std::string&)> shortcut(const std::string& accelerator) const;
    void reset();

private:
    void record(json::Ordered call);
    json::Ordered next_answer();

    mutable std::mutex m_mutex;
    json::Ordered m_calls = json::Ordered::array();
    std::deque<json::Ordered> m_answers;
    std::map<std::string, std::function<void(const std::string&)>> m_shortcuts;
};

}  // namespace quillora::hosts
