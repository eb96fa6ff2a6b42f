/*
 * Sets up one process-wide spdlog logger that writes to standard output and, when a log folder is
 * given, to a size-limited file. install() builds the sinks once under a once_flag; write() drops
 * records while no logger exists or below max_level, then formats the whole line itself. The
 * logger's pattern is only the message ("%v"), so each sink writes that text as it is, followed by
 * a newline.
 */
#include "os/logging.hpp"

#include <chrono>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/identity.hpp"
#include "core/private_files.hpp"

namespace quillora::logging {

namespace {

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    }
    // Reached only for a value outside the listed enumerators.
    return "INFO";
}

spdlog::level::level_enum to_spd(Level level) {
    switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

// A file that never grows past kMaxFileBytes: when a line would not fit, the file starts over,
// so only the current file remains.
class SizeLimitedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit SizeLimitedFileSink(std::filesystem::path path) : m_path(std::move(path)) { reopen(false); }
    ~SizeLimitedFileSink() override {
        if (m_file) std::fclose(m_file);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!m_file) return;
        const std::string_view line(msg.payload.data(), msg.payload.size());
        // The newline counts toward the limit: with 39990 bytes written, a 15-byte line makes
        // 39990 + 16 > 40000, so the file restarts empty and holds just that line.
        if (m_size + line.size() + 1 > kMaxFileBytes) reopen(true);
        // When reopening fails the file sink stays silent for the rest of the run.
        if (!m_file) return;
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fputc('\n', m_file);
        m_size += line.size() + 1;
    }
    void flush_() override {
        if (m_file) std::fflush(m_file);
    }

private:
    void reopen(bool truncate) {
        if (m_file) std::fclose(m_file);
        // Readable by the user alone (the log names the library's paths).
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0600);
        // fdopen takes over the descriptor; when it fails, the descriptor is closed on the next
        // line.
        m_file = fd < 0 ? nullptr : ::fdopen(fd, truncate ? "wb" : "ab");
        if (fd >= 0 && !m_file) ::close(fd);
        m_size = 0;
        // In append mode the size starts from the file's current end, so a file left by an earlier
        // run counts toward the limit.
        if (m_file && !truncate) {
            std::fseek(m_file, 0, SEEK_END);
            m_size = static_cast<std::size_t>(std::ftell(m_file));
        }
    }

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::size_t m_size = 0;
};

// Writes the already formatted payload to standard output.
class StdoutLineSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::fwrite(msg.payload.data(), 1, msg.payload.size(), stdout);
        std::fputc('\n', stdout);
        // Flushed after every line, so output is not held back in the stdio buffer.
        std::fflush(stdout);
    }
    void flush_() override { std::fflush(stdout); }
};

struct Outputs {
    std::once_flag once;
    std::shared_ptr<spdlog::logger> logger;
    // Only read by write(), which ignores it until install() has set the logger.
    Level max_level = kMaxLevel;
};

Outputs& outputs() {
    static Outputs o;
    return o;
}

}  // namespace

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    // UTC date and time from gmtime_r; the 22-character stamp and its NUL fit the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
    std::string line(stamp);
    line += '[';
    line += level_name(level);
    line += "][";
    line += target;
    line += "] ";
    line += message;
    return line;
}

void install(const std::optional<std::filesystem::path>& log_dir, Level max_level) {
    Outputs& o = outputs();
    std::call_once(o.once, [&] {
        std::vector<spdlog::sink_ptr> sinks{std::make_shared<StdoutLineSink>()};
        if (log_dir) {
            std::error_code ec;
            files::create_private_folders(*log_dir, ec);
            // When the folder cannot be created, only standard output is used.
            if (!ec)
                sinks.push_back(
                    std::make_shared<SizeLimitedFileSink>(*log_dir / (std::string(identity::kProductName) + ".log")));
        }
        o.logger = std::make_shared<spdlog::logger>("quillora", sinks.begin(), sinks.end());
        o.logger->set_pattern("%v");
        // The logger itself passes and flushes every level; filtering is left to max_level in
        // write().
        o.logger->set_level(spdlog::level::trace);
        o.logger->flush_on(spdlog::level::trace);
        o.max_level = max_level;
    });
}

void write(Level level, std::string_view target, std::string_view message) {
    Outputs& o = outputs();
    // Compares in enum order Trace < Debug < Info < Warn < Error: with the default Warn, debug and
    // info records are dropped before any formatting.
    if (!o.logger || level < o.max_level) return;
    // The line is passed as the argument of "{}", so braces in the message are not read as format
    // fields.
    o.logger->log(to_spd(level), "{}", format_line(level, target, message, std::chrono::system_clock::now()));
}

}  // namespace quillora::logging
