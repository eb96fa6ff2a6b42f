// Replacing the installed program: a new file beside it, renamed over it once complete.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::platform {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }
    /// Closes now, reporting the error that close may be the first to see.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// The new file until it has been renamed into place: removed when anything fails before.
class PendingFile {
public:
    explicit PendingFile(std::string path) : m_path(std::move(path)) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    void keep() { m_path.clear(); }

private:
    std::string m_path;
};

[[noreturn]] void cannot_replace(const std::filesystem::path& target, const std::string& what, int error) {
    throw PluginError("cannot replace the installed program " + target.string() + ": " + what + ": " +
                      std::strerror(error) + "; nothing was changed");
}

}  // namespace

void replace_program_file(const std::filesystem::path& given, std::string_view bytes) {
    // Through a link the file it points at is replaced, so the link keeps working.
    std::filesystem::path target = given;
    struct stat link {};
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = std::filesystem::canonical(given, ec);
        if (ec) cannot_replace(given, "the link cannot be followed", ec.value());
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) cannot_replace(target, "it cannot be read", errno);
    if (!S_ISREG(old.st_mode)) cannot_replace(target, "it is not a regular file", EINVAL);

    const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    std::string name = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int raw_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (raw_fd < 0) cannot_replace(target, "no new file can be made beside it", errno);
    PendingFile pending(name);
    FileDescriptor fd(raw_fd);

    // The new program keeps the old one's permission bits (mkstemp creates 0600).
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
        cannot_replace(target, "the new file's mode cannot be set", errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) cannot_replace(target, "the new file cannot be written", n < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) cannot_replace(target, "the new file cannot be flushed", errno);
    if (fd.close() != 0) cannot_replace(target, "the new file cannot be closed", errno);

    if (::rename(pending.path().c_str(), target.c_str()) != 0)
        cannot_replace(target, "it cannot be renamed over", errno);
    pending.keep();
    // The rename itself reaches the disk with the folder's entry.
    if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

}  // namespace quillora::platform
