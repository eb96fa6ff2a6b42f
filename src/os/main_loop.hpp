#pragma once
// A main thread of a host without a toolkit: tasks posted from any thread run one at a time on
// the thread that called run(), in the order posted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillora::os {

class MainLoop {
public:
    void post(std::function<void()> task) {
        {
            std::lock_guard guard(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    /// Runs tasks until quit(); returns the exit code.
    int run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(m_mutex);
                m_wake.wait(guard, [&] { return m_quit || !m_tasks.empty(); });
                if (m_quit) return m_code;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }
    void quit(int code) {
        {
            std::lock_guard guard(m_mutex);
            if (m_quit) return;
            m_quit = true;
            m_code = code;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
    int m_code = 0;
};

}  // namespace quillora::os
