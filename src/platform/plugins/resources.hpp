#pragma once
// Resources the page holds by id (a loaded store), closed through "plugin:resources|close".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillora::platform {

class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource) {
        std::lock_guard guard(m_mutex);
        const std::uint32_t id = m_next++;
        m_items.emplace(id, std::move(resource));
        return id;
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get(std::uint32_t id) const {
        std::lock_guard guard(m_mutex);
        auto it = m_items.find(id);
        return it == m_items.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
    /// Calls fn(id, resource) for every resource while it returns false; returns the id it stopped on.
    template <class T, class Fn>
    [[nodiscard]] std::optional<std::uint32_t> find_if(Fn fn) const {
        std::lock_guard guard(m_mutex);
        for (const auto& [id, r] : m_items)
            if (auto typed = std::dynamic_pointer_cast<T>(r); typed && fn(*typed)) return id;
        return std::nullopt;
    }
    bool close(std::uint32_t id) {
        std::lock_guard guard(m_mutex);
        return m_items.erase(id) > 0;
    }

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_next = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> m_items;
};

}  // namespace quillora::platform
