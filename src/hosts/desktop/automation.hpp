#pragma once
// WebDriver automation of window "main", for end-to-end tests of the page in its real web view.
//
// Only a build configured with QUILLORA_TEST_HOOKS can be automated, and only in a run started
// with QUILLORA_AUTOMATION=1 (WebKitWebDriver then reaches the program through the inspector
// server that WEBKIT_INSPECTOR_SERVER names). Every other build and run behaves as if this file
// did not exist: automation stays off and the service address is the built-in one.

#include <string>

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
}

namespace quillora::hosts::automation {

/// Whether this run is driven by WebDriver (test-hooks build and QUILLORA_AUTOMATION=1).
[[nodiscard]] bool active() noexcept;

/// In a driven run, allows automation on `context` and answers each automation session's request
/// for a web view with `*main_view`, the view this context shows in window "main", so the session
/// drives the real window with its schemes, bridge and plugins. Returns whether the run is
/// driven; the view must then be created with "is-controlled-by-automation" set to that value,
/// which is why the answer goes straight into its construction.
[[nodiscard]] int offer_main_view(WebKitWebContext* context, WebKitWebView* const* main_view);

/// The online service's base address: the built-in one, or in a test-hooks build the value of
/// QUILLORA_SERVICE_BASE_URL when set, so a test points the program at its own development
/// service.
[[nodiscard]] std::string service_base_url(std::string built_in);

}  // namespace quillora::hosts::automation
