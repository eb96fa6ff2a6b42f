#pragma once
// WebDriver automation of window "main", for end-to-end tests of the page in its real web view.
//
// Only the test program (quillora-test) calls these: a run started with QUILLORA_AUTOMATION=1
// is reached by WebKitWebDriver through the inspector server that WEBKIT_INSPECTOR_SERVER names,
// QUILLORA_SERVICE_BASE_URL points it at the test's own development service, and
// QUILLORA_UPDATER_ENDPOINT at an update channel of the test's choosing. The released program
// reads none of them.

#include <string>
#include <vector>

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
}

namespace quillora::hosts::automation {

/// Whether this run asks to be driven by WebDriver: QUILLORA_AUTOMATION is exactly "1".
[[nodiscard]] bool requested() noexcept;

/// Allows automation on `context` and answers each automation session's request for a web view
/// with `main_view`, the view of window "main" (created with "is-controlled-by-automation"), so
/// the session drives the real window with its schemes, bridge and plugins.
void offer_main_view(WebKitWebContext* context, WebKitWebView* main_view);

/// The online service's base address: QUILLORA_SERVICE_BASE_URL when set and not empty, else
/// `built_in`.
[[nodiscard]] std::string service_base_url(std::string built_in);

/// The update channel's addresses: QUILLORA_UPDATER_ENDPOINT alone when set and not empty, else
/// `built_in`.
[[nodiscard]] std::vector<std::string> updater_endpoints(std::vector<std::string> built_in);

}  // namespace quillora::hosts::automation
