/*
 * Implements the probe and the answered dialogs on plain files. run_probe wraps a script file in
 * an async function, runs it through WebKit, and writes either the stringified result or a
 * probe_error object with write_result. Each AnsweredDialogs method first records its call in
 * calls.json, then takes the next answer from answers.json. When no answer is waiting, it hands
 * the call to the real backend.
 */
#include "hosts/desktop/test_probe.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <webkit2/webkit2.h>

#include "core/json_read.hpp"
#include "platform/plugins/dialog_answers.hpp"

namespace quillora::hosts {

namespace {

void write_result(const std::string& out_file, const std::string& text) {
    const std::string temp = out_file + ".tmp";
    // The stream is a temporary, so it is flushed and closed before rename moves the file into
    // place.
    std::ofstream(temp) << text << '\n';
    std::rename(temp.c_str(), out_file.c_str());
}

std::string failure(const std::string& message) {
    json::Ordered out = json::Ordered::object();
    out["probe_error"] = message;
    return json::dump(out);
}

}  // namespace

void run_probe(WebKitWebView* view, const std::string& script_file, const std::string& out_file) {
    std::ifstream in(script_file);
    if (!in) {
        write_result(out_file, failure("cannot read " + script_file));
        return;
    }
    std::stringstream body;
    body << in.rdbuf();
    // The file's text becomes the body of an async arrow function whose awaited result is passed
    // through JSON.stringify; a body of "return 1 + 1;" gives the text "2".
    const std::string script = "return JSON.stringify(await (async () => {\n" + body.str() + "\n})());";
    // The output path lives on the heap until the callback takes it back into a unique_ptr.
    auto* out = new std::string(out_file);
    webkit_web_view_call_async_javascript_function(
        view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> out(static_cast<std::string*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::string text;
            if (value) {
                gchar* s = jsc_value_to_string(value);
                // A null string from JSC is written as "null".
                text = s ? s : "null";
                g_free(s);
                g_object_unref(value);
            } else {
                // A script exception or a failed call is written as {"probe_error": message}.
                text = failure(error ? error->message : "unknown");
                if (error) g_error_free(error);
            }
            write_result(*out, text);
        },
        out);
}

void AnsweredDialogs::record(json::Ordered call) {
    // m_calls keeps every call made during this object's life, and the whole array is rewritten
    // each time.
    m_calls.push_back(std::move(call));
    write_result(m_folder + "/calls.json", json::dump(m_calls));
}

std::optional<json::Ordered> AnsweredDialogs::next_answer() {
    const std::string file = m_folder + "/answers.json";
    // The file is read anew for every dialog, so a test can add answers at any point.
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    json::Ordered answers;
    try {
        answers = json::parse(text.str()).to_json();
    } catch (const std::exception&) {
        // A file the test is still writing, or not an answer list: the real dialog opens.
        return std::nullopt;
    }
    // ["/a", null] returns "/a" and leaves [null] in the file; an empty array returns nothing and
    // leaves the file as it was.
    if (!answers.is_array() || answers.empty()) return std::nullopt;
    json::Ordered first = std::move(answers.front());
    answers.erase(answers.begin());
    write_result(file, json::dump(answers));
    return first;
}

void AnsweredDialogs::open(const platform::FileDialogOptions& options,
                           std::function<void(std::vector<std::string>)> done) {
    // Recording comes first, so calls answered by the real dialog are listed too.
    record(platform::describe_file_dialog(options, "dialog.open"));
    const std::optional<json::Ordered> answer = next_answer();
    if (!answer) {
        m_real.open(options, std::move(done));
        return;
    }
    done(platform::answered_paths(*answer));
}

void AnsweredDialogs::save(const platform::FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) {
    record(platform::describe_file_dialog(options, "dialog.save"));
    const std::optional<json::Ordered> answer = next_answer();
    if (!answer) {
        m_real.save(options, std::move(done));
        return;
    }
    done(platform::answered_path(*answer));
}

void AnsweredDialogs::message(const platform::MessageDialogOptions& o, std::function<void(bool)> done) {
    record(platform::describe_message_dialog(o));
    const std::optional<json::Ordered> answer = next_answer();
    if (!answer) {
        m_real.message(o, std::move(done));
        return;
    }
    // Only the boolean true confirms; any other answer, such as "yes" or null, counts as false.
    done(answer->is_boolean() && answer->get<bool>());
}

}  // namespace quillora::hosts
