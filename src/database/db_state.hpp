#pragma once
// The one shared database connection of the process, behind one lock.
//
// Every routine takes the lock for one operation through with(). The lock is not re-entrant:
// a routine never calls another locking routine while it holds it. When something other than an
// ordinary command error escapes while the lock is held (a crash-like failure such as
// std::bad_alloc or a logic error), the state is poisoned: every later operation fails with
// Custom "poisoned lock: another task failed inside" until the program restarts.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "core/app_error.hpp"
#include "core/secret_protector.hpp"
#include "database/sqlite.hpp"

namespace quillora::db {

class DbState {
public:
    explicit DbState(Connection conn, std::shared_ptr<const SecretProtector> protector = nullptr)
        : m_conn(std::move(conn)), m_protector(std::move(protector)) {}

    DbState(const DbState&) = delete;
    DbState& operator=(const DbState&) = delete;

    /// Runs fn(Connection&) under the lock. Throws Custom(poisoned) when poisoned.
    template <class F>
    auto with(F&& fn) {
        std::unique_lock guard(m_mutex);
        if (m_poisoned.load()) throw AppError::custom(std::string(kPoisonedLock));
        try {
            return fn(m_conn);
        } catch (const AppError&) {
            throw;
        } catch (const CommandFailure&) {
            throw;
        } catch (...) {
            m_poisoned.store(true);
            throw;
        }
    }

    [[nodiscard]] bool poisoned() const noexcept { return m_poisoned.load(); }
    /// The protector for credential settings; may be null in tests that store none.
    [[nodiscard]] const SecretProtector* protector() const noexcept { return m_protector.get(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned{false};
    Connection m_conn;
    std::shared_ptr<const SecretProtector> m_protector;
};

}  // namespace quillora::db
