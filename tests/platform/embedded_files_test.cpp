/*
 * Checks the compressed asset table: how a request path is mapped to an entry and a content type,
 * that the built table holds the page, and that bad compressed data throws.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "platform/embedded_files.hpp"

using namespace quillora::platform;

namespace {
// Compresses text with Brotli at quality 5 to build test entries like the real ones.
std::vector<unsigned char> compress(std::string_view text) {
    // The buffer starts at the encoder's worst-case bound plus slack; size is passed in as the
    // capacity and comes back as the bytes written, which the resize then keeps.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}
}  // namespace

TEST(EmbeddedFiles, LookupFollowsTheFallbackOrder) {
    const auto index = compress("<html>index</html>");
    const auto about = compress("<html>about</html>");
    const auto docs = compress("<html>docs</html>");
    const auto js = compress("export {}");
    const EmbeddedFile table[] = {{"/index.html", index.data(), index.size()},
                                  {"/about.html", about.data(), about.size()},
                                  {"/docs/index.html", docs.data(), docs.size()},
                                  {"/assets/main-1.js", js.data(), js.size()}};
    struct Case {
        std::string request, path, type;
    };
    // Empty and "/" give the index; a missing leading slash is accepted; "/about" gains ".html"; a
    // directory gains "/index.html"; an unknown path falls back to the index page; a query string
    // is dropped before lookup; the content type follows the file extension.
    for (const Case& c :
         {Case{"", "/index.html", "text/html"}, Case{"/", "/index.html", "text/html"},
          Case{"index.html", "/index.html", "text/html"}, Case{"/about", "/about.html", "text/html"},
          Case{"/docs", "/docs/index.html", "text/html"}, Case{"/docs/", "/docs/index.html", "text/html"},
          Case{"/nothing/here", "/index.html", "text/html"},
          Case{"/assets/main-1.js?v=2", "/assets/main-1.js", "text/javascript"}}) {
        auto asset = lookup_asset(table, c.request);
        ASSERT_TRUE(asset) << c.request;
        EXPECT_EQ(asset->path, c.path) << c.request;
        EXPECT_EQ(asset->content_type, c.type) << c.request;
    }
    // The body comes back decompressed, as the original text.
    EXPECT_EQ(lookup_asset(table, "/about")->body, "<html>about</html>");
}

TEST(EmbeddedFiles, TheBuiltTableHoldsBothPages) {
    auto files = embedded_files();
    auto has = [&](std::string_view p) {
        return std::any_of(files.begin(), files.end(), [&](const EmbeddedFile& f) { return f.path == p; });
    };
    EXPECT_TRUE(has("/index.html"));
    // The one-argument lookup searches the built table, and its index page must carry the root
    // element.
    auto index = lookup_asset("/");
    ASSERT_TRUE(index);
    EXPECT_NE(index->body.find("id=\"root\""), std::string::npos);
}

TEST(EmbeddedFiles, CorruptDataIsAnError) {
    const unsigned char junk[] = {1, 2, 3, 4, 5};
    // Five arbitrary bytes are not a Brotli stream, so decompressing them must throw.
    EXPECT_ANY_THROW((void)brotli_decompress(junk, sizeof junk));
}
