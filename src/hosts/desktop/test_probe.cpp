#include "hosts/desktop/test_probe.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <webkit2/webkit2.h>

#include "core/json_read.hpp"

namespace quillora::hosts {

namespace {

void write_result(const std::string& out_file, const std::string& text) {
    const std::string temp = out_file + ".tmp";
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
    const std::string script = "return JSON.stringify(await (async () => {\n" + body.str() + "\n})());";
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
                text = s ? s : "null";
                g_free(s);
                g_object_unref(value);
            } else {
                text = failure(error ? error->message : "unknown");
                if (error) g_error_free(error);
            }
            write_result(*out, text);
        },
        out);
}

}  // namespace quillora::hosts
