/*
 * Records each dialog, notification, shortcut and opener call as a JSON object in a list kept in
 * call order, and keeps registered shortcut handlers by accelerator. Dialog calls record a
 * description, take the oldest queued answer and call done with it before returning. One mutex
 * guards the calls, the answers and the shortcuts, so backend calls and test routes may
 * interleave. snapshot, queue_answers, shortcut and reset form the tests' side.
 */
#include "hosts/browser/scripted_backends.hpp"

#include "platform/plugins/dialog_answers.hpp"

namespace quillora::hosts {

// Takes m_mutex itself, so a caller must not already hold it: the mutex is not recursive.
void ScriptedBackends::record(json::Ordered call) {
    std::lock_guard guard(m_mutex);
    m_calls.push_back(std::move(call));
}

json::Ordered ScriptedBackends::next_answer() {
    std::lock_guard guard(m_mutex);
    // An empty queue yields JSON null.
    if (m_answers.empty()) return nullptr;
    json::Ordered a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

void ScriptedBackends::open(const platform::FileDialogOptions& options,
                            std::function<void(std::vector<std::string>)> done) {
    record(platform::describe_file_dialog(options, "dialog.open"));
    done(platform::answered_paths(next_answer()));
}

void ScriptedBackends::save(const platform::FileDialogOptions& options,
                            std::function<void(std::optional<std::string>)> done) {
    record(platform::describe_file_dialog(options, "dialog.save"));
    done(platform::answered_path(next_answer()));
}

void ScriptedBackends::message(const platform::MessageDialogOptions& o, std::function<void(bool)> done) {
    record(platform::describe_message_dialog(o));
    const json::Ordered answer = next_answer();
    // Only a JSON true confirms. A string, a number, or the null from an empty queue all give
    // false.
    done(answer.is_boolean() && answer.get<bool>());
}

void ScriptedBackends::notify(const std::string& title, const std::string& body, const std::string& icon) {
    record({{"kind", "notification"}, {"title", title}, {"body", body}, {"icon", icon}});
}

bool ScriptedBackends::register_shortcut(const std::string& accelerator,
                                         std::function<void(const std::string&)> on_event) {
    // Recorded before the lock is taken, because record locks the same mutex.
    record({{"kind", "shortcut.register"}, {"shortcut", accelerator}});
    std::lock_guard guard(m_mutex);
    // Registering an accelerator again replaces its handler, and the call always reports success.
    m_shortcuts[accelerator] = std::move(on_event);
    return true;
}

void ScriptedBackends::unregister_shortcut(const std::string& accelerator) {
    record({{"kind", "shortcut.unregister"}, {"shortcut", accelerator}});
    std::lock_guard guard(m_mutex);
    // Erasing an accelerator that is not registered does nothing, but the call is still recorded.
    m_shortcuts.erase(accelerator);
}

void ScriptedBackends::open_url(const std::string& url) { record({{"kind", "opener.open_url"}, {"url", url}}); }

void ScriptedBackends::reveal(const std::string& path) { record({{"kind", "opener.reveal"}, {"path", path}}); }

json::Ordered ScriptedBackends::snapshot() const {
    std::lock_guard guard(m_mutex);
    json::Ordered out = json::Ordered::object();
    out["calls"] = m_calls;
    json::Ordered shortcuts = json::Ordered::array();
    // std::map yields the accelerators in sorted order, not in the order they were registered.
    for (const auto& [k, v] : m_shortcuts) shortcuts.push_back(k);
    out["shortcuts"] = shortcuts;
    // Counts the queued answers that no dialog has taken yet.
    out["answers"] = m_answers.size();
    return out;
}

void ScriptedBackends::queue_answers(const json::Ordered& answers) {
    std::lock_guard guard(m_mutex);
    // An array is spread into separate answers. So one open answer that is a list of paths must be
    // wrapped: [["a","b"]] queues one answer, while ["a","b"] queues two.
    if (answers.is_array())
        for (const auto& a : answers) m_answers.push_back(a);
    else m_answers.push_back(answers);
}

std::function<void(const std::string&)> ScriptedBackends::shortcut(const std::string& accelerator) const {
    std::lock_guard guard(m_mutex);
    auto it = m_shortcuts.find(accelerator);
    // Returns a copy of the handler, so the caller can run it after the lock is released. It is
    // empty when the accelerator is not registered.
    return it == m_shortcuts.end() ? nullptr : it->second;
}

void ScriptedBackends::reset() {
    std::lock_guard guard(m_mutex);
    // Registered shortcuts are kept, so a shortcut registered before a reset can still be pressed
    // after it.
    m_calls = json::Ordered::array();
    m_answers.clear();
}

}  // namespace quillora::hosts
