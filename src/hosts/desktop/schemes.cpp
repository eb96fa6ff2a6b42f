/*
 * Serves the web view's two custom schemes from callbacks that WebKit runs for each request.
 * register_schemes marks both schemes as secure and CORS-enabled, then installs app_scheme with
 * the AppSchemeSource as its data and asset_scheme with no data. app_scheme looks up an embedded
 * file, writes the settings script into HTML and answers from memory. asset_scheme decodes a local
 * path, lets answer_file judge it together with any Range header, and streams the chosen bytes.
 * Each request ends exactly once, through finish or finish_error.
 */
#include "hosts/desktop/schemes.hpp"

#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

#include "hosts/desktop/asset_stream.hpp"
#include "hosts/http/http_server.hpp"
#include "platform/bridge_script.hpp"
#include "platform/file_answer.hpp"

namespace quillora::hosts {

namespace {

// A prefix longer than s makes substr return all of s, so the comparison fails instead of reading
// past the end.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Every failure of both schemes ends here, as a GIO error with the given code and text.
void finish_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t length, guint status,
            const char* reason, const std::string& type, SoupMessageHeaders* headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, status, reason);
    // An empty type leaves the response's content type unset.
    if (!type.empty()) webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's reference to the response is dropped; the request was already finished
    // with it.
    g_object_unref(response);
}

// ---- the application scheme: the embedded page ---------------------------------------------
void app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    // data is the AppSchemeSource given to register_schemes, read through its address on every
    // request.
    const auto* source = static_cast<const AppSchemeSource*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<platform::Asset> asset;
    try {
        // A request without a path is looked up as "/"; an exception from the lookup ends the
        // request as a generic failure carrying its message.
        asset = platform::lookup_asset(source->files, path ? path : "/");
    } catch (const std::exception& e) {
        finish_error(request, G_IO_ERROR_FAILED, e.what());
        return;
    }
    if (!asset) {
        finish_error(request, G_IO_ERROR_NOT_FOUND, "not found");
        return;
    }
    // Only HTML gets the settings script; every other type is sent as stored.
    if (asset->content_type == "text/html")
        asset->body = platform::inject_into_html(std::move(asset->body), source->settings_script());
    // The body moves to the heap so the GBytes can point at it without a copy; the free function
    // deletes the string when the last reference to the bytes goes.
    auto* held = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    // A memory stream is pollable, so WebKit's reads of it need no thread of their own.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // no-store keeps the view from caching the page, so each load gets the settings script
    // produced for that request.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    finish(request, stream, g_bytes_get_size(bytes), 200, "OK", asset->content_type, headers);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---- the asset scheme: local files, streamed, with byte ranges -------------------------------
void asset_scheme(WebKitURISchemeRequest* request, gpointer) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    std::string encoded = raw ? raw : "";
    // The leading slash is dropped before unescaping, so "/%2Fhome%2Fa.ogg" becomes
    // "%2Fhome%2Fa.ogg" and then the absolute path "/home/a.ogg".
    if (!encoded.empty() && encoded.front() == '/') encoded.erase(0, 1);
    // An escaped NUL is refused rather than unescaped into a shorter path.
    gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
    // A null result from unescaping ends the request as an invalid argument.
    if (!decoded) {
        finish_error(request, G_IO_ERROR_INVALID_ARGUMENT, "invalid path");
        return;
    }
    const std::string path = decoded;
    g_free(decoded);

    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    // Without request headers or a Range header, answer_file gets no range.
    const char* range = in ? soup_message_headers_get_one(in, "Range") : nullptr;
    platform::FileAnswer answer =
        platform::answer_file(path, range ? std::optional<std::string_view>(range) : std::nullopt);
    // These three statuses end as GIO errors carrying answer.error; every other status is answered
    // with a response.
    if (answer.status == 400 || answer.status == 403 || answer.status == 404) {
        const GIOErrorEnum code = answer.status == 400   ? G_IO_ERROR_INVALID_ARGUMENT
                                  : answer.status == 403 ? G_IO_ERROR_PERMISSION_DENIED
                                                         : G_IO_ERROR_NOT_FOUND;
        finish_error(request, code, answer.error.c_str());
        return;
    }
    SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(out, name.c_str(), value.c_str());
    // The application's own pages may read the bytes from script too (fetch, Web Audio); no
    // other page can reach this scheme, as navigation never leaves the application.
    if (const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
        origin && starts_with(origin, std::string(kAppScheme) + "://")) {
        soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
        soup_message_headers_append(out, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
    }
    soup_message_headers_append(out, "Content-Length", std::to_string(answer.length).c_str());
    // A 416 answer sends no file bytes, so its body is an empty memory stream; otherwise the file
    // moves out of the answer into a stream over answer.length bytes starting at answer.first.
    GInputStream* stream = answer.status == 416
                               ? g_memory_input_stream_new()
                               : range_input_stream_new(answer.file.release(), answer.first, answer.length);
    // The reason phrase is a temporary string that lives until finish returns.
    finish(request, stream, answer.length, static_cast<guint>(answer.status),
           std::string(http::reason_phrase(answer.status)).c_str(), answer.content_type, out);
    g_object_unref(stream);
}

}  // namespace

void register_schemes(WebKitWebContext* context, const AppSchemeSource& source) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {kAppScheme, kAssetScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    // GLib's callback data is non-const, hence the const_cast; with no destroy function the
    // context never frees source.
    webkit_web_context_register_uri_scheme(context, kAppScheme, &app_scheme, const_cast<AppSchemeSource*>(&source),
                                           nullptr);
    webkit_web_context_register_uri_scheme(context, kAssetScheme, &asset_scheme, nullptr, nullptr);
}

}  // namespace quillora::hosts
