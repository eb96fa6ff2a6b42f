#include "platform/bridge_script.hpp"

#include "core/json_read.hpp"

namespace quillora::platform {

std::string bridge_settings_script(std::string_view host, std::string_view key, std::string_view window,
                                   bool test_hooks, std::string_view service_base) {
    json::Ordered settings = json::Ordered::object();
    settings["host"] = host;
    settings["key"] = key;
    settings["window"] = window;
    settings["test"] = test_hooks;
    if (!service_base.empty()) settings["serviceBase"] = service_base;
    // Z85 keys may hold "</"; with every "<" escaped no value can end the script element early.
    std::string text = json::dump(settings);
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at))
        text.replace(at, 1, "\\u003c");
    return "<script>window.__QUILLORA__=" + text + ";</script>";
}

std::string inject_into_html(std::string html, const std::string& script) {
    const auto pos = html.find("<head>");
    if (pos != std::string::npos) html.insert(pos + 6, script);
    else html.insert(0, script);
    return html;
}

}  // namespace quillora::platform
