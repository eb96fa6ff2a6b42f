#pragma once
// The desktop smoke test's view into the page, built only into the test program: once the page
// has loaded, a script from a file runs in the page as the body of an async function, and what
// it returns is written as JSON to another file.

#include <string>

extern "C" {
typedef struct _WebKitWebView WebKitWebView;
}

namespace quillora::hosts {

/// Runs the script in `script_file` in the page and writes its result to `out_file` (through a
/// temporary file, so a reader never sees half of it). A failure is written as {"probe_error"}.
void run_probe(WebKitWebView* view, const std::string& script_file, const std::string& out_file);

}  // namespace quillora::hosts
