// Replacing the installed program: a new file beside it, renamed over it once complete.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "os/leftover_files.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::platform {

namespace {

constexpr std::string_view kPendingInfix = ".update-";
constexpr std::size_t kPendingRandomChars = 6;  ///< the XXXXXX of mkstemp

[[noreturn]] void cannot_replace(const std::filesystem::path& target, const std::string& what, int error) {
    throw PluginError("cannot replace the installed program " + target.string() + ": " + what + ": " +
                      std::strerror(error) + "; nothing was changed");
}

// Through a link the file it points at is replaced, so the link keeps working.
std::filesystem::path resolve_target(const std::filesystem::path& given) {
    struct stat link {};
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        std::filesystem::path target = std::filesystem::canonical(given, ec);
        if (ec) cannot_replace(given, "the link cannot be followed", ec.value());
        return target;
    }
    return given;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

std::string pending_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + std::string(kPendingInfix);
}

// A name mkstemp made from the prefix: the prefix and six letters or digits.
bool is_pending_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kPendingRandomChars) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void remove_stale_beside(const std::filesystem::path& target) {
    const std::filesystem::path dir = folder_of(target);
    const std::string prefix = pending_prefix(target);
    // A folder that cannot be read leaves nothing to remove; nothing can be made there either, and
    // the install reports that.
    os::remove_leftover_files(dir, [&](std::string_view name) { return is_pending_name(name, prefix); });
}

}  // namespace

void remove_stale_update_files(const std::filesystem::path& target) {
    if (target.empty()) return;
    try {
        remove_stale_beside(resolve_target(target));
    } catch (const PluginError&) {
        // A link that cannot be followed leaves nothing to clean up.
    }
}

PendingProgram::PendingProgram(const std::filesystem::path& given) : m_target(resolve_target(given)) {
    struct stat old {};
    if (::stat(m_target.c_str(), &old) != 0) cannot_replace(m_target, "it cannot be read", errno);
    if (!S_ISREG(old.st_mode)) cannot_replace(m_target, "it is not a regular file", EINVAL);
    m_mode = old.st_mode & 07777;

    remove_stale_beside(m_target);
    std::string name = (folder_of(m_target) / (pending_prefix(m_target) + "XXXXXX")).string();
    // mkstemp makes the file 0600: nobody else reads or runs a program that is not complete.
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) cannot_replace(m_target, "no new file can be made beside it", errno);
    m_path = name;
    // Held until the file is closed, so that another run's clean-up passes it by.
    (void)::flock(m_fd, LOCK_EX | LOCK_NB);
}

PendingProgram::~PendingProgram() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

void PendingProgram::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) cannot_replace(m_target, "the new file cannot be written", n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_size += static_cast<std::uint64_t>(n);
    }
}

void PendingProgram::commit() {
    if (m_fd < 0) cannot_replace(m_target, "the new file is already closed", EBADF);
    // The new program keeps the old one's permission bits.
    if (::fchmod(m_fd, m_mode) != 0) cannot_replace(m_target, "the new file's mode cannot be set", errno);
    if (::fsync(m_fd) != 0) cannot_replace(m_target, "the new file cannot be flushed", errno);
    if (::close(std::exchange(m_fd, -1)) != 0) cannot_replace(m_target, "the new file cannot be closed", errno);
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) cannot_replace(m_target, "it cannot be renamed over", errno);
    m_path.clear();
    // The rename itself reaches the disk with the folder's entry.
    if (const int dir_fd = ::open(folder_of(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

void replace_program_file(const std::filesystem::path& target, std::string_view bytes) {
    PendingProgram pending(target);
    pending.write(bytes);
    pending.commit();
}

}  // namespace quillora::platform
