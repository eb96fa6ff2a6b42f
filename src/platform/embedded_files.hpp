#pragma once
// The page's files, compressed with Brotli at build time and served from memory.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillora::platform {

struct EmbeddedFile {
    std::string_view path;  ///< rooted at "/", e.g. "/index.html"
    const unsigned char* data;
    std::size_t size;  ///< compressed size
};

/// The table produced by the build (all of the page's bundle, BUILD/ui-dist).
[[nodiscard]] std::span<const EmbeddedFile> embedded_files();

struct Asset {
    std::string path;  ///< the table path that answered
    std::string content_type;
    std::string body;  ///< decompressed
};

/// Content type by file extension.
[[nodiscard]] std::string content_type_for(std::string_view path);

/// The table's file that answers a request path (by the rule of lookup_asset), still compressed.
[[nodiscard]] const EmbeddedFile* find_asset_file(std::span<const EmbeddedFile> table, std::string_view request_path);

/// Looks a request path up: "" and "/" give "/index.html"; a path not in the table is tried with
/// ".html" appended, then with "/index.html", and last the table's "/index.html". The body is
/// decompressed on every call. None only when the table has no index page at all.
[[nodiscard]] std::optional<Asset> lookup_asset(std::span<const EmbeddedFile> table, std::string_view request_path);
[[nodiscard]] inline std::optional<Asset> lookup_asset(std::string_view request_path) {
    return lookup_asset(embedded_files(), request_path);
}

/// Brotli decompression; throws AppError::Io on a corrupt stream.
[[nodiscard]] std::string brotli_decompress(const unsigned char* data, std::size_t size);

}  // namespace quillora::platform
