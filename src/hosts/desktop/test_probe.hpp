#pragma once
// The test program's hooks, built only into quillora-test: the desktop smoke test's view into the
// page (once the page has loaded, a script from a file runs in the page as the body of an async
// function, and what it returns is written as JSON to another file), and file and folder choosers
// that end-to-end tests answer through files.

#include <optional>
#include <string>

#include "core/json_read.hpp"
#include "platform/plugins/backends.hpp"

extern "C" {
typedef struct _WebKitWebView WebKitWebView;
}

namespace quillora::hosts {

/// Runs the script in `script_file` in the page and writes its result to `out_file` (through a
/// temporary file, so a reader never sees half of it). A failure is written as {"probe_error"}.
void run_probe(WebKitWebView* view, const std::string& script_file, const std::string& out_file);

/// The dialogs of a test run whose answers the test writes beforehand, as the browser host's test
/// routes take them. `folder`/answers.json holds a JSON array of the answers to come, for a
/// file chooser a path, a list of paths or null (cancelled), for a save chooser a path or null,
/// for a message dialog a boolean; each dialog takes the first and the file keeps the rest. With no
/// answer waiting, the real dialog opens. Every call is added to `folder`/calls.json (a JSON array
/// of {"kind": "dialog.open" | "dialog.save" | "dialog.message", and the options}). Both files are
/// replaced whole, through a temporary file, so a reader never sees half of one.
class AnsweredDialogs final : public platform::DialogBackend {
public:
    AnsweredDialogs(platform::DialogBackend& real, std::string folder) : m_real(real), m_folder(std::move(folder)) {}
    void open(const platform::FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) override;
    void save(const platform::FileDialogOptions& options,
              std::function<void(std::optional<std::string>)> done) override;
    void message(const platform::MessageDialogOptions& options, std::function<void(bool)> done) override;

private:
    void record(json::Ordered call);
    /// The first waiting answer, taken out of the file; none when nothing waits.
    std::optional<json::Ordered> next_answer();

    platform::DialogBackend& m_real;
    std::string m_folder;
    json::Ordered m_calls = json::Ordered::array();
};

}  // namespace quillora::hosts
