#pragma once
// Self-update: the update manifest ("latest.json"), semantic versions, minisign signatures and
// the replacement of the installed program. The "updater" plugin (updater_plugin.cpp) is built
// on these; they are declared here so that tests and tools reach them directly.
//
// The update manifest is a JSON object:
//   {"version": "0.3.0",                       a semantic version, required
//    "notes": "text",                          release notes, optional
//    "pub_date": "2026-12-01T08:00:00Z",       RFC 3339 date, optional
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "...", "size": 123}}}
// where the signature is the package's minisign signature file, as Base64 of its text (or the
// text itself), the optional size the package's length in bytes, and the platform key is
// "<os>-<arch>" of the running program.
//
// The manifest itself is not signed, so what it says about the version is trusted only as far
// as the signature repeats it: the signature's trusted comment (which the key signs) must hold
// the field "version:" followed by the version the manifest offers, among fields separated by
// tabs or blanks, as in "timestamp:1764400000\tfile:quillora\tversion:0.3.0". An older package,
// signed in its day, cannot be offered again as a newer one.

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

/// The largest package a download takes (the program is some tens of MiB): a longer one ends the
/// download as soon as its length is announced or passed, as does one longer than the size the
/// manifest states.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} * 1024 * 1024;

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
    std::string url;                    ///< the package of the target platform
    std::string signature;              ///< its minisign signature file, as text
    std::optional<std::uint64_t> size;  ///< its length in bytes, when the manifest states it
    json::Ordered raw;                  ///< the manifest as read
};

/// Reads a manifest's text for one platform. Throws PluginError with what is wrong: not JSON,
/// not an object, a missing or mistyped field, a version that is not a semantic version, no
/// entry for the platform, a package address that is not http(s), a size that is no whole
/// number of bytes.
[[nodiscard]] UpdateRelease parse_update_manifest(std::string_view text, std::string_view target);

/// The version a trusted comment names: the value of its one "version:" field among fields
/// separated by tabs or blanks. None without such a field, or with more than one.
[[nodiscard]] std::optional<std::string> trusted_comment_version(std::string_view comment);

// ---- minisign -----------------------------------------------------------------------------

/// A minisign signature file read for one public key, whose checks can be made apart: its
/// trusted comment before the package is fetched, the package once it is on disk.
class MinisignSignature {
public:
    /// Reads the signature file's text (or Base64 of it) and the public key (Base64 of the key
    /// file's text, or the key line alone). Both algorithms are accepted: "Ed" (the data
    /// signed) and "ED" (its BLAKE2b-512 hash signed). Throws PluginError when either is
    /// malformed, the algorithm is unknown or the key ids differ.
    MinisignSignature(std::string_view signature_text, std::string_view pubkey);

    /// Throws PluginError unless the signature holds for `data`.
    void verify_data(std::string_view data) const;
    /// As verify_data, for the whole file open at `fd` (read from its start, never held whole
    /// in memory for "ED"). Throws PluginError.
    void verify_file(int fd) const;
    /// The trusted comment, once the global signature over the signature and the comment
    /// holds. Throws PluginError.
    [[nodiscard]] std::string trusted_comment() const;

private:
    std::string m_algorithm;
    std::string m_signature;  ///< 64 bytes
    std::string m_global;     ///< 64 bytes
    std::string m_comment;
    std::string m_key;  ///< the Ed25519 public key, 32 bytes
};

/// Checks `data` against a minisign signature file's text with the public key, as
/// MinisignSignature does: the data first, then the trusted comment. Returns the trusted
/// comment. Throws PluginError saying why the package is refused.
std::string verify_minisign(std::string_view data, std::string_view signature_text, std::string_view pubkey);

// ---- installing ---------------------------------------------------------------------------

/// The new program while it is written: a file ".NAME.update-XXXXXX" beside the installed
/// program NAME (beside the file a link points at), readable by its owner only until it is
/// complete, and locked for as long as it is open. Given the old file's mode, flushed to disk
/// and renamed over the old one on commit, so that the old program stays whole until the new
/// one is complete; removed when it is dropped before that.
class PendingProgram {
public:
    /// Removes stale new files of earlier runs, then makes this one. Throws PluginError, leaving
    /// the old file and its folder as they were, when the target is missing or is not a regular
    /// file, or no file can be made beside it.
    explicit PendingProgram(const std::filesystem::path& target);
    ~PendingProgram();
    PendingProgram(const PendingProgram&) = delete;
    PendingProgram& operator=(const PendingProgram&) = delete;

    /// Appends bytes. Throws PluginError when the disk refuses them.
    void write(std::string_view bytes);
    /// The file, open for reading and writing.
    [[nodiscard]] int fd() const noexcept { return m_fd; }
    [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    /// Gives the file the old one's mode, flushes it and renames it over the old one. Throws
    /// PluginError, leaving the old file as it was.
    void commit();

private:
    std::filesystem::path m_target;  ///< the file replaced, links followed
    std::filesystem::path m_path;
    unsigned m_mode = 0;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

/// Removes what earlier runs left of new programs beside `target` (".NAME.update-XXXXXX" files
/// of a download or install that was killed), but none that a running download holds.
void remove_stale_update_files(const std::filesystem::path& target);

/// Replaces the file at `target` with `bytes` through a PendingProgram. Throws PluginError,
/// leaving the old file and its folder as they were, when the target is missing or cannot be
/// replaced.
void replace_program_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quillora::platform
