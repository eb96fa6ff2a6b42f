#pragma once
// The two URI schemes of the desktop web view: "quillora://localhost/" serves the embedded page
// with the bridge settings written into its HTML, "asset://localhost/<percent-encoded path>"
// streams local files with byte ranges.

#include <functional>
#include <string>

#include <span>

#include "platform/embedded_files.hpp"

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
}

namespace quillora::hosts {

inline constexpr const char* kAppScheme = "quillora";
inline constexpr const char* kAppOrigin = "quillora://localhost";
inline constexpr const char* kAssetScheme = "asset";

struct AppSchemeSource {
    std::span<const platform::EmbeddedFile> files;
    /// The script element that every HTML page gets at the start of its head.
    std::function<std::string()> settings_script;
};

/// Registers both schemes on `context` as secure and CORS-enabled (module scripts load only from
/// such a scheme). `source` must outlive the context.
void register_schemes(WebKitWebContext* context, const AppSchemeSource& source);

}  // namespace quillora::hosts
