#pragma once
// The settings every served page receives inline, before its own scripts:
//   window.__QUILLORA__ = {host, key, window, test, serviceBase?}
// where host is "desktop" or "browser", key is the run's invoke key and serviceBase the online
// service's base address, against which the page resolves the addresses the service gives
// relative to itself (covers, audio of playlist songs).

#include <string>
#include <string_view>

namespace quillora::platform {

[[nodiscard]] std::string bridge_settings_script(std::string_view host, std::string_view key, std::string_view window,
                                                 bool test_hooks, std::string_view service_base = {});
/// Puts the script at the start of the document's head (or of the document when it has none).
[[nodiscard]] std::string inject_into_html(std::string html, const std::string& script);

}  // namespace quillora::platform
