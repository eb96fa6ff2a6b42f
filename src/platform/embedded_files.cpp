/*
 * Serves the build's Brotli-compressed page files from memory: find_asset_file normalizes a
 * request path and picks a table entry through a chain of fallbacks, brotli_decompress inflates
 * it, and content_type_for picks a media type from the extension. lookup_asset joins the three.
 * The table is searched linearly on each call and the body is decompressed again each time.
 */
#include "platform/embedded_files.hpp"

#include <brotli/decode.h>

#include "core/app_error.hpp"

namespace quillora::platform {

std::string content_type_for(std::string_view path) {
    // The extension is whatever follows the last dot anywhere in the path, so "/a.b/c" gives
    // "b/c", which matches nothing; matching is case-sensitive, so "PNG" is not found either and
    // both fall to application/octet-stream.
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    struct Entry {
        std::string_view ext, type;
    };
    static constexpr Entry kTypes[] = {
        {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"}, {"css", "text/css"},
        {"json", "application/json"}, {"png", "image/png"},         {"svg", "image/svg+xml"},   {"ico", "image/x-icon"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"webp", "image/webp"},     {"gif", "image/gif"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},        {"txt", "text/plain"},
        {"map", "application/json"},  {"wasm", "application/wasm"},
    };
    for (const Entry& e : kTypes)
        if (e.ext == ext) return std::string(e.type);
    return "application/octet-stream";
}

std::string brotli_decompress(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) throw AppError::io("cannot create a Brotli decoder");
    std::string out;
    std::size_t available_in = size;
    const std::uint8_t* next_in = data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The starting value enters the loop; each round decodes into a 16 KiB stack buffer and
    // appends what was written, and the loop goes on while the decoder reports a full buffer. A
    // truncated stream (NEEDS_MORE_INPUT) or an ERROR ends the loop and fails the check below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[16384];
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    // The decoder is destroyed before the result is checked, so it is freed on both success and
    // failure.
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) throw AppError::io("corrupt embedded file");
    return out;
}

const EmbeddedFile* find_asset_file(std::span<const EmbeddedFile> table, std::string_view request_path) {
    std::string path(request_path);
    // Query and fragment are cut off before lookup: "/app.js?v=2" looks up "/app.js".
    if (const auto q = path.find_first_of("?#"); q != std::string::npos) path.erase(q);
    if (path.empty() || path == "/") path = "/index.html";
    // A path without a leading slash gets one, so "about" is looked up as "/about".
    if (path.front() != '/') path.insert(path.begin(), '/');

    auto find = [&](std::string_view p) -> const EmbeddedFile* {
        for (const EmbeddedFile& f : table)
            if (f.path == p) return &f;
        return nullptr;
    };
    const EmbeddedFile* file = find(path);
    if (!file) file = find(path + ".html");
    // For example "/docs" tries "/docs", "/docs.html", "/docs/index.html" and last "/index.html";
    // a path already ending in "/" is not given a second slash.
    if (!file) file = find((path.back() == '/' ? path : path + "/") + "index.html");
    // Any path not found otherwise gets the root index page; the result is null only when the
    // table has no "/index.html".
    if (!file) file = find("/index.html");
    return file;
}

std::optional<Asset> lookup_asset(std::span<const EmbeddedFile> table, std::string_view request_path) {
    const EmbeddedFile* file = find_asset_file(table, request_path);
    if (!file) return std::nullopt;
    return Asset{std::string(file->path), content_type_for(file->path), brotli_decompress(file->data, file->size)};
}

}  // namespace quillora::platform
