#include "hosts/desktop/automation.hpp"

#include <cstdlib>
#include <cstring>

#include <webkit2/webkit2.h>

namespace quillora::hosts::automation {

namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The version's three numbers, for the session's application info ("0.2.2" -> 0, 2, 2).
void parse_version(const char* text, guint64 out[3]) {
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        out[i] = std::strtoull(text, &end, 10);
        if (!end || *end != '.') break;
        text = end + 1;
    }
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quillora");
    guint64 version[3] = {0, 0, 0};
    parse_version(QUILLORA_VERSION_TEXT, version);
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);

    // Every browsing context the session asks for is window "main": the program has one window,
    // and a test must drive that one, not a stand-in. The view stays owned by its window.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer main_view) -> WebKitWebView* {
                         return WEBKIT_WEB_VIEW(main_view);
                     }),
                     view);
}

}  // namespace

bool requested() noexcept {
    const char* value = setting("QUILLORA_AUTOMATION");
    return value && std::strcmp(value, "1") == 0;
}

void offer_main_view(WebKitWebContext* context, WebKitWebView* main_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), main_view);
}

std::string service_base_url(std::string built_in) {
    if (const char* value = setting("QUILLORA_SERVICE_BASE_URL")) return value;
    return built_in;
}

std::vector<std::string> updater_endpoints(std::vector<std::string> built_in) {
    if (const char* value = setting("QUILLORA_UPDATER_ENDPOINT")) return {value};
    return built_in;
}

}  // namespace quillora::hosts::automation
