/*
 * Walks a folder and deletes the entries a caller's predicate names, keeping links, anything that
 * is not a regular file, and files another process holds under flock.
 */
#include "os/leftover_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora::os {

void remove_leftover_files(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& is_leftover) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_leftover(entry->d_name)) continue;
        // Only regular files, never through a link; one that a running writer holds locked stays.
        const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // Entries that cannot be opened, links among them, are skipped; O_NONBLOCK keeps the open
        // of a FIFO from waiting.
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // The name is removed only if the lock is had without waiting and the name still points at
        // the same inode and device as the opened file, so a file put in its place after the open
        // stays.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            ::unlinkat(dir_fd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace quillora::os
