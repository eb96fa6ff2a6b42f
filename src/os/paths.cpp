#include "os/paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "core/identity.hpp"

namespace quillora::os {

namespace {

std::optional<std::filesystem::path> home() {
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir);
    return std::nullopt;
}

// An XDG variable counts only when it holds an absolute path, as the XDG base-directory rules
// require; otherwise the default under the home folder applies.
std::optional<std::filesystem::path> base(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
    auto h = home();
    if (!h) return std::nullopt;
    return *h / fallback;
}

std::optional<std::filesystem::path> under(std::optional<std::filesystem::path> root) {
    if (!root) return std::nullopt;
    return *root / std::string(identity::kIdentifier);
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() { return under(base("XDG_DATA_HOME", ".local/share")); }

std::optional<std::filesystem::path> app_log_dir() {
    auto dir = under(base("XDG_STATE_HOME", ".local/state"));
    if (!dir) return std::nullopt;
    return *dir / "logs";
}

std::optional<std::filesystem::path> app_config_dir() { return under(base("XDG_CONFIG_HOME", ".config")); }

}  // namespace quillora::os
