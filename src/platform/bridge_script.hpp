#pragma once
// The settings every served page receives inline, before its own scripts:
//   window.__QUILLORA__ = {host, key, window, test, serviceBase?, loopback?}
// (the record HostDescriptor) where host is "desktop" or "browser", key is the run's invoke key,
// serviceBase the online service's base address, against which the page resolves the addresses
// the service gives relative to itself (covers, audio of playlist songs), and loopback the
// desktop's loopback server (local files for the audio element, and large answers).
//
// A page that the browser host serves on its session cookie alone does not carry the key: cookies
// reach every port of the machine, so anything served on the cookie alone is open to a server on
// another port that the browser visits. The key is handed to the page once, in the answer to the
// printed address, and kept in the page's local storage, which belongs to the page's own origin
// (scheme, host and port); later loads read it from there.

#include <optional>
#include <string>
#include <string_view>

#include "core/record_schema_fwd.hpp"

namespace quillora::platform {

/// What the host tells a page about itself.
struct HostDescriptor {
    std::string host;  ///< "browser" or "desktop"
    std::string key;
    std::string window;
    bool test = false;  ///< set by a host started for end-to-end tests
    std::optional<std::string> service_base;
    std::optional<std::string> loopback;  ///< the desktop's loopback server, "http://127.0.0.1:PORT"
};
[[nodiscard]] const RecordSchema<HostDescriptor>& schema_of(records::Tag<HostDescriptor>);

[[nodiscard]] std::string bridge_settings_script(std::string_view host, std::string_view key, std::string_view window,
                                                 bool test_hooks, std::string_view service_base = {},
                                                 std::string_view loopback = {});
/// Where a browser-host page keeps the run's key: its origin's local storage under this name.
inline constexpr std::string_view kStoredKeyName = "quillora-invoke-key";

/// As bridge_settings_script, with the key read from the page's local storage (kStoredKeyName;
/// empty when there is none, and the page then has no host).
[[nodiscard]] std::string stored_key_settings_script(std::string_view host, std::string_view window, bool test_hooks,
                                                     std::string_view service_base = {});
/// Keeps `key` in the page's local storage for the page's later loads, and puts "/" in the
/// address bar in place of the one-time address that served the page.
[[nodiscard]] std::string key_handover_script(std::string_view key);

/// Puts the script at the start of the document's head (or of the document when it has none).
[[nodiscard]] std::string inject_into_html(std::string html, const std::string& script);

}  // namespace quillora::platform
