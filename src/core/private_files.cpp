#include "core/private_files.hpp"

#include <cerrno>
#include <ftw.h>
#include <sys/stat.h>

namespace quillora::files {

void create_private_folders(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    std::filesystem::path so_far;
    for (const std::filesystem::path& part : dir) {
        so_far /= part;
        if (::mkdir(so_far.c_str(), 0700) == 0 || errno == EEXIST) continue;
        ec.assign(errno, std::generic_category());
        return;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) ec.assign(errno, std::generic_category());
    else if (!S_ISDIR(st.st_mode)) ec = std::make_error_code(std::errc::not_a_directory);
}

namespace {
int tighten(const char* path, const struct stat* st, int type, FTW*) {
    // Links are not followed (FTW_PHYS) and keep their own modes; so do sockets and the like.
    if ((type == FTW_F && S_ISREG(st->st_mode)) || type == FTW_D || type == FTW_DP) {
        const mode_t mode = st->st_mode & 07777;
        if ((mode & 077) != 0) (void)::chmod(path, mode & ~mode_t{077});
    }
    return 0;  // go on whatever one entry did
}
}  // namespace

void make_private_tree(const std::filesystem::path& root) { (void)::nftw(root.c_str(), tighten, 16, FTW_PHYS); }

}  // namespace quillora::files
