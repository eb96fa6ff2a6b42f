/*
 * Turns an absolute path and an optional Range header into a FileAnswer: bad paths are refused,
 * the file is opened and then checked through its descriptor, and decide_range sets the status,
 * headers and byte span. The open descriptor moves into the answer for the host to stream from.
 * FileDescriptor owns a descriptor and closes it when destroyed or overwritten by a move.
 */
#include "platform/file_answer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_range.hpp"
#include "platform/embedded_files.hpp"

namespace quillora::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
    // Without the self-move guard the descriptor would be closed and then kept.
    if (this != &o) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

FileAnswer answer_file(std::string_view path, std::optional<std::string_view> range) {
    FileAnswer out;
    auto refuse = [&out](int status, const char* error) {
        out.status = status;
        out.error = error;
        // The answer built so far is moved out, so headers already added (Accept-Ranges, and
        // Content-Range for 416) travel with the refusal.
        return std::move(out);
    };
    // A NUL would end the C string given to open early, so a different path from the one asked for
    // would be opened.
    if (path.find('\0') != std::string_view::npos) return refuse(400, "invalid path");
    if (path.empty() || path.front() != '/') return refuse(404, "file not found");
    const std::string file(path);
    // Opened first and examined through the descriptor, so the file answered is the one checked.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0) {
        // errno is read straight after the failed open, before another call can change it;
        // permission errors give 403 and every other failure gives 404.
        const bool denied = errno == EACCES || errno == EPERM;
        return refuse(denied ? 403 : 404, denied ? "cannot open file" : "file not found");
    }
    // Folders, devices, FIFOs and sockets all answer 404, as does a failing fstat.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(404, "file not found");
    // Reads of a regular file never block; the flag only kept a FIFO from stalling the open.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    // For example, size 1000 with "bytes=100-199" gives status 206, first 100, length 100 and
    // Content-Range "bytes 100-199/1000".
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const RangeDecision decision = decide_range(range, size);
    out.headers.emplace_back("Accept-Ranges", "bytes");
    if (decision.status == RangeDecision::Status::Unsatisfiable) {
        out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return refuse(416, "range not satisfiable");
    }
    out.status = 200;
    out.length = size;
    if (decision.status == RangeDecision::Status::Partial) {
        out.status = 206;
        out.first = decision.range.first;
        out.length = decision.range.last - decision.range.first + 1;
        out.headers.emplace_back("Content-Range", "bytes " + std::to_string(decision.range.first) + "-" +
                                                      std::to_string(decision.range.last) + "/" + std::to_string(size));
    }
    // The type comes from the path's extension through the same table as the embedded files, with
    // application/octet-stream for unknown ones.
    out.content_type = content_type_for(file);
    out.file = std::move(fd);
    return out;
}

}  // namespace quillora::platform
