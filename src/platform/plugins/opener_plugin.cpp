// The "opener" plugin: addresses in its scope go to the system's opener, started directly (no
// shell sees the address).
#include <cctype>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/text.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

// The process environment, passed to posix_spawnp so the opener inherits it.
extern char** environ;

namespace quillora::platform {

bool url_in_opener_scope(std::string_view url) {
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string lowered;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c))) return false;
        lowered.push_back(static_cast<char>(std::tolower(c)));
    }
    const std::string normalized = lowered + std::string(url.substr(colon));
    for (std::string_view pattern : opener_url_scope()) {
        // Every pattern is a literal prefix followed by one "*".
        const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
        if (normalized.compare(0, prefix.size(), prefix) == 0) {
            // A web address needs a host after the slashes.
            if (prefix.back() == '/' && normalized.size() == prefix.size()) return false;
            return true;
        }
    }
    return false;
}

namespace {

// Starts a program found on PATH with the given arguments, without a shell. The char pointers
// point into argv_text, which outlives the call. posix_spawnp returns its error number rather than
// setting errno, hence strerror(rc).
void spawn_detached(const std::vector<std::string>& argv_text) {
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw PluginError(std::string("failed to start ") + argv_text[0] + ": " + std::strerror(rc));
    // The opener returns quickly; waiting on a thread of its own keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupted the wait; any other error ends the loop.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

class OpenerPlugin final : public TablePlugin {
public:
    explicit OpenerPlugin(OpenerBackend& opener) : TablePlugin("opener"), m_opener(opener) {
        add("open_url", [this](const PluginArgs& a, const Caller&) {
            const std::string url = a.text("url");
            if (!url_in_opener_scope(url)) throw PluginError("Not allowed to open url " + url);
            m_opener.open_url(url);
            return json::Ordered(nullptr);
        });
        add("reveal_item_in_dir", [this](const PluginArgs& a, const Caller&) {
            std::vector<std::string> paths;
            // Both "path" and "paths" are taken and joined, with "path" first; items of "paths"
            // that are not strings are skipped.
            if (auto one = a.optional_text("path")) paths.push_back(*one);
            if (const json::Node* many = a.find("paths"); many && many->kind == json::Node::Kind::Array)
                for (const json::Node& p : many->items)
                    if (p.kind == json::Node::Kind::String) paths.push_back(p.text);
            if (paths.empty()) a.fail("path", "missing field `path`");
            // Each path is checked just before it is revealed, so a bad path later in the list is
            // refused after the earlier ones were already revealed.
            for (const auto& p : paths) {
                if (text::has_nul(p)) throw PluginError("invalid path: " + std::string(text::kNulInPath));
                if (!std::filesystem::path(p).is_absolute()) throw PluginError("path must be absolute: " + p);
                m_opener.reveal(p);
            }
            return json::Ordered(nullptr);
        });
    }

private:
    OpenerBackend& m_opener;
};

}  // namespace

void SystemOpener::open_url(const std::string& url) { spawn_detached({"xdg-open", url}); }

void SystemOpener::reveal(const std::string& path) {
    // xdg-open has no way to select a file, so the folder that holds it is opened.
    std::filesystem::path p(path);
    std::error_code ec;
    // The error_code form keeps a path that cannot be inspected from throwing: it counts as no
    // directory, and its parent opens instead, e.g. "/a/b.txt" opens "/a".
    const std::string folder = std::filesystem::is_directory(p, ec) ? p.string() : p.parent_path().string();
    spawn_detached({"xdg-open", folder});
}

std::unique_ptr<Plugin> make_opener_plugin(OpenerBackend& opener) { return std::make_unique<OpenerPlugin>(opener); }

}  // namespace quillora::platform
