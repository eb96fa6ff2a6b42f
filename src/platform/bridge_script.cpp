/*
 * Builds the inline script tags that hand each served page its HostDescriptor settings, and
 * splices them into HTML. The descriptor goes through its record schema into ordered JSON, and
 * script_json then escapes every "<" so the text can stand inside a script element. A page either
 * gets the key written in directly, reads it from local storage under kStoredKeyName, or receives
 * it once through key_handover_script, which stores it and rewrites the address bar.
 */
#include "platform/bridge_script.hpp"

#include "core/json_read.hpp"
#include "core/record_schema.hpp"

namespace quillora::platform {

const RecordSchema<HostDescriptor>& schema_of(records::Tag<HostDescriptor>) {
    namespace k = json::kinds;
    // Built once, on the first call, as a function-local static; host is limited to "browser" or
    // "desktop", and serviceBase and loopback are left out of the JSON when they are none.
    static const RecordSchema<HostDescriptor> schema(
        "HostDescriptor",
        {records::field("host", &HostDescriptor::host, k::text_among({"browser", "desktop"})),
         records::field("key", &HostDescriptor::key, k::text()),
         records::field("window", &HostDescriptor::window, k::text()),
         records::field("test", &HostDescriptor::test, k::boolean()),
         records::field_omitted_when_none("serviceBase", &HostDescriptor::service_base, k::optional_text()),
         records::field_omitted_when_none("loopback", &HostDescriptor::loopback, k::optional_text())});
    return schema;
}

namespace {

// JSON text that may stand inside a script element: Z85 keys may hold "</", and with every "<"
// escaped no value can end the element early.
std::string script_json(const json::Ordered& value) {
    std::string text = json::dump(value);
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at))
        text.replace(at, 1, "\\u003c");
    return text;
}

json::Ordered settings_object(std::string_view host, std::string_view key, std::string_view window, bool test_hooks,
                              std::string_view service_base, std::string_view loopback = {}) {
    // Empty text counts as absent, so the field is omitted rather than written as an empty string.
    const auto given = [](std::string_view text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    return records::value_of(HostDescriptor{std::string(host), std::string(key), std::string(window), test_hooks,
                                            given(service_base), given(loopback)});
}

}  // namespace

std::string bridge_settings_script(std::string_view host, std::string_view key, std::string_view window,
                                   bool test_hooks, std::string_view service_base, std::string_view loopback) {
    return "<script>window.__QUILLORA__=" +
           script_json(settings_object(host, key, window, test_hooks, service_base, loopback)) + ";</script>";
}

std::string stored_key_settings_script(std::string_view host, std::string_view window, bool test_hooks,
                                       std::string_view service_base) {
    // The name goes through script_json so that it appears in the script as a quoted JavaScript
    // string.
    const std::string name = script_json(json::Ordered(kStoredKeyName));
    // The key is passed empty here; the inline try then sets it from local storage, falling back
    // to "" when there is no entry or when reading the storage throws.
    return "<script>window.__QUILLORA__=" + script_json(settings_object(host, "", window, test_hooks, service_base)) +
           ";try{window.__QUILLORA__.key=localStorage.getItem(" + name + ")||\"\"}catch(e){}</script>";
}

std::string key_handover_script(std::string_view key) {
    // replaceState keeps the hash but replaces the path and query with "/", so the one-time
    // address leaves the address bar without a new load.
    return "<script>try{localStorage.setItem(" + script_json(json::Ordered(kStoredKeyName)) + "," +
           script_json(json::Ordered(key)) +
           ")}catch(e){}history.replaceState(null,\"\",\"/\"+location.hash);</script>";
}

std::string inject_into_html(std::string html, const std::string& script) {
    const auto pos = html.find("<head>");
    // pos + 6 is just past the six characters of "<head>"; only that exact lower-case tag without
    // attributes matches, and otherwise the script goes at the very start.
    if (pos != std::string::npos) html.insert(pos + 6, script);
    else html.insert(0, script);
    return html;
}

}  // namespace quillora::platform
