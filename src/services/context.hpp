#pragma once
// What a service call may touch outside its arguments: the shared database state, the event
// sink, the per-user folders and the things tests must control (clock, sleeper, random bytes,
// traces, the service endpoint). The command layer hands its request context in as this.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_read.hpp"
#include "database/db_state.hpp"

namespace quillora::services {

/// Where back-end events go: the host delivers them to the page's listeners in order.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const json::Ordered& payload) = 0;
};

/// The online service the client talks to.
struct ServiceEndpoint {
    std::string base_url;    ///< before normalisation
    std::string public_key;  ///< Base64 of the RSA public key (DER, SubjectPublicKeyInfo)
};

/// How long one HTTP exchange may take.
struct HttpTimeouts {
    /// From the start of the exchange (or the end of a redirect's head) until the reply's head
    /// is complete: a server that accepts and then trickles or withholds its head is given up.
    std::chrono::milliseconds head{10'000};
    /// The whole exchange, connecting and the body included.
    std::chrono::milliseconds total{20'000};
};

/// Everything outside the process that a service may touch, injectable for tests.
struct Environment {
    /// The per-user application data folder (holds app.db); none when it cannot be resolved.
    std::function<std::optional<std::filesystem::path>()> data_dir;
    ServiceEndpoint service;
    /// HTTP trace lines ("[http] ..."), one call per line, without the line break.
    std::function<void(std::string_view)> trace;
    std::function<void(std::chrono::milliseconds)> sleep;
    /// Seconds since the Unix epoch.
    std::function<std::int64_t()> unix_now;
    /// Fills the buffer from the system's random source. Throws AppError on failure.
    std::function<void(unsigned char*, std::size_t)> random_bytes;
    HttpTimeouts http_timeouts;
};

/// One call's view of the application.
class ServiceContext {
public:
    virtual ~ServiceContext() = default;
    [[nodiscard]] virtual db::DbState& state() const = 0;
    [[nodiscard]] virtual const Environment& env() const noexcept = 0;
    [[nodiscard]] virtual EventSink& events() const = 0;

    /// Writes one trace line when a trace sink is set.
    void trace(std::string_view line) const {
        if (env().trace) env().trace(line);
    }

    /// Work that the caller need not wait for: run once the call has been answered (a command's
    /// reply is on its way to the page), on the same thread. Without a caller to answer, now.
    /// Taken by value: an override keeps the work for later.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void after_answer(std::function<void()> work) const { work(); }
};

}  // namespace quillora::services
