/*
 * Builds and compares the service's addresses. Joining and both encodings are done by hand, byte
 * by byte, while parsing, origin extraction and resolving a Location go through libcurl's URL API.
 * Each libcurl handle is owned by a unique_ptr whose deleter calls curl_url_cleanup, and part()
 * copies every string libcurl hands out and then frees it. origin_of feeds same_origin, and
 * resolve_url reuses a parsed base handle so that a relative location resolves against it.
 */
#include "services/service_url.hpp"

#include <cctype>
#include <memory>

#include <curl/curl.h>

#include "core/text.hpp"

namespace quillora::services {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes one byte as %XY, the high half first: 0x2F (a '/') becomes "%2F".
void percent_encode(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Tests the ASCII ranges directly rather than through the locale, so every byte of a multi-byte
// UTF-8 character (0x80 and above) is always percent-encoded.
bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Any libcurl error, including a part the address lacks, gives none; otherwise the text is copied
// before curl_free releases libcurl's own copy.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

// Null when the handle cannot be made or libcurl refuses the text; with flags 0 no scheme is
// guessed, so a relative text is refused here.
Url parse(std::string_view url) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return nullptr;
    return u;
}

}  // namespace

std::string join_url(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string out(base);
    out += path;
    return out;
}

// Only a leading '/' decides. Any other text, an empty one included, comes back unchanged.
std::string service_address(std::string_view base, std::string address) {
    if (!address.starts_with('/')) return address;
    return join_url(base, address);
}

// Reserves only the input's length. Each encoded byte takes three characters, so "a/b" (3 bytes)
// grows to "a%2Fb" (5).
std::string encode_path_segment(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (is_alnum(c) || c == '-' || c == '_' || c == '~') out += static_cast<char>(c);
        else percent_encode(out, c);
    }
    return out;
}

// Keeps letters, digits, '*', '-', '.' and '_', turns a space into '+' and percent-encodes
// everything else, '~' and '+' included. {"q","a b+c"} gives "q=a+b%2Bc". Pairs are written in the
// order given, and duplicates are kept.
std::string form_urlencode(const QueryPairs& pairs) {
    auto encode = [](std::string& out, std::string_view s) {
        for (unsigned char c : s) {
            if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
            else if (c == ' ') out += '+';
            else percent_encode(out, c);
        }
    };
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += '&';
        encode(out, pairs[i].first);
        out += '=';
        encode(out, pairs[i].second);
    }
    return out;
}

std::string with_query(std::string_view url, const QueryPairs& pairs) {
    std::string out(url);
    if (!pairs.empty()) out += "?" + form_urlencode(pairs);
    return out;
}

std::optional<Origin> origin_of(std::string_view url) {
    Url u = parse(text::trim(url));
    if (!u) return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    auto host = part(u.get(), CURLUPART_HOST);
    auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) return std::nullopt;
    Origin out{std::move(*scheme), std::move(*host), std::move(*port)};
    for (char& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : out.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.scheme != "http" && out.scheme != "https") return std::nullopt;
    return out;
}

// If either address cannot be parsed, the result is false, even for two identical texts.
bool same_origin(std::string_view url, std::string_view other) {
    auto a = origin_of(url);
    auto b = origin_of(other);
    return a && b && *a == *b;
}

std::optional<std::string> resolve_url(std::string_view from, std::string_view location) {
    Url u = parse(from);
    if (!u) return std::nullopt;
    if (curl_url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK) return std::nullopt;
    return part(u.get(), CURLUPART_URL);
}

}  // namespace quillora::services
