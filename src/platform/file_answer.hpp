#pragma once
// The answer to a request for a local file by path, with byte ranges for the audio element's
// seeking: status, headers and the open file with the span to send. Every way the page reads a
// local file (the desktop's asset scheme, the loopback routes of both hosts) answers through
// answer_file, so each refuses the same paths with the same texts. The hosts stream the span
// from the descriptor in pieces, so a song is never read into memory whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillora::platform {

/// An open file descriptor, closed when this goes.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& o) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    [[nodiscard]] int get() const noexcept { return m_fd; }
    /// Hands the descriptor over; the caller closes it.
    [[nodiscard]] int release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

struct FileAnswer {
    int status = 200;  ///< 200, 206, 400 (a path holding a NUL), 403 (unreadable), 404, 416
    std::string
        error;  ///< for the others: "invalid path", "cannot open file", "file not found", "range not satisfiable"
    std::string content_type;                                  ///< for 200 and 206
    std::vector<std::pair<std::string, std::string>> headers;  ///< Accept-Ranges, Content-Range
    FileDescriptor file;                                       ///< open for 200 and 206
    std::uint64_t first = 0;                                   ///< the span of the file to send
    std::uint64_t length = 0;
};

/// Opens the regular file at the absolute `path`, then examines the open file (never the path
/// again), and decides the answer for the request's Range header. A path with a NUL byte is
/// refused, never cut at it; a relative path, a folder or anything else that is not a regular
/// file is not found.
[[nodiscard]] FileAnswer answer_file(std::string_view path, std::optional<std::string_view> range);

}  // namespace quillora::platform
