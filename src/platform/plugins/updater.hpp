#pragma once
// Self-update: the update manifest ("latest.json"), semantic versions, minisign signatures and
// the replacement of the installed program. The "updater" plugin (updater_plugin.cpp) is built
// on these; they are declared here so that tests and tools reach them directly.
//
// The update manifest is a JSON object:
//   {"version": "0.3.0",                       a semantic version, required
//    "notes": "text",                          release notes, optional
//    "pub_date": "2026-12-01T08:00:00Z",       RFC 3339 date, optional
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// where the signature is the package's minisign signature file, as Base64 of its text (or the
// text itself), and the platform key is "<os>-<arch>" of the running program.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.hpp"

namespace quillora::platform {

/// Sent to the page for each step of a download: {"rid": N, "event": "Started", "data":
/// {"contentLength": N or null}}, {"rid": N, "event": "Progress", "data": {"chunkLength": N}},
/// {"rid": N, "event": "Finished"}.
inline constexpr std::string_view kUpdaterDownloadEvent = "quillora://update-download";

/// What the updater works with: from the manifest, but replaceable for tests.
struct UpdaterSettings {
    std::vector<std::string> endpoints;  ///< addresses of "latest.json", tried in order
    std::string pubkey;                  ///< Base64 of the minisign public key's text
    std::string current_version;
    std::string target;                  ///< the manifest's platform key, e.g. "linux-x86_64"
    std::filesystem::path install_path;  ///< the installed program, replaced by an install
};

/// The platform key of this build: "linux-x86_64" on Linux for x86-64.
[[nodiscard]] std::string updater_target();

/// The running program's file, through /proc/self/exe. After the file has been replaced the
/// kernel reports it as "PATH (deleted)"; the path it was started from is given all the same.
/// Empty when it cannot be read.
[[nodiscard]] std::filesystem::path running_program_path();

// ---- semantic versions --------------------------------------------------------------------

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  ///< dot-separated identifiers after "-"
    std::string build;                    ///< after "+"; plays no part in the order

    /// Precedence of semantic versioning 2.0.0: numbers, then a release above its pre-releases,
    /// then the pre-release identifiers one by one.
    [[nodiscard]] std::strong_ordering operator<=>(const SemVer& other) const;
    [[nodiscard]] bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

/// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly (no leading zeros, no "v"); none otherwise.
[[nodiscard]] std::optional<SemVer> parse_semver(std::string_view text);

// ---- the update manifest ------------------------------------------------------------------

struct UpdateRelease {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        ///< the package of the target platform
    std::string signature;  ///< its minisign signature file, as text
    json::Ordered raw;      ///< the manifest as read
};

/// Reads a manifest's text for one platform. Throws PluginError with what is wrong: not JSON,
/// not an object, a missing or mistyped field, a version that is not a semantic version, no
/// entry for the platform, a package address that is not http(s).
[[nodiscard]] UpdateRelease parse_update_manifest(std::string_view text, std::string_view target);

// ---- minisign -----------------------------------------------------------------------------

/// Checks `data` against a minisign signature file's text with the public key (Base64 of the
/// key file's text, or the key line alone). Both algorithms are accepted: "Ed" (the data
/// signed) and "ED" (its BLAKE2b-512 hash signed); the key ids must match, and the global
/// signature over the signature and the trusted comment must verify too. Returns the trusted
/// comment. Throws PluginError saying why the package is refused.
std::string verify_minisign(std::string_view data, std::string_view signature_text, std::string_view pubkey);

// ---- installing ---------------------------------------------------------------------------

/// Replaces the file at `target` with `bytes`: written to a new file in the same folder,
/// given the old file's mode, flushed to disk, then renamed over the old one, so the old
/// program stays whole until the new one is complete. Throws PluginError, leaving the old file
/// and its folder as they were, when the target is missing or cannot be replaced.
void replace_program_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quillora::platform
