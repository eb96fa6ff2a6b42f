#pragma once
// Addresses of the online service: joining a path to the base address, one path segment made
// safe, the form encoding of query pairs, and the comparison of two addresses' origins.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillora::services {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

/// The base address without its trailing "/" characters, directly followed by the path (which
/// begins with "/"; it is inserted unchanged).
[[nodiscard]] std::string join_url(std::string_view base, std::string_view path);

/// An address the service gave: one that begins with "/" is joined to the base address, any
/// other stays as it is.
[[nodiscard]] std::string service_address(std::string_view base, std::string address);

/// A value as one path segment: every byte but ASCII letters, digits, "-", "_" and "~" is
/// percent-encoded, so that "/", "?", "#" and dot segments inside it cannot reach another path.
[[nodiscard]] std::string encode_path_segment(std::string_view value);

/// application/x-www-form-urlencoded text of the pairs ("a=1&b=x+y"), as browsers write forms.
[[nodiscard]] std::string form_urlencode(const QueryPairs& pairs);
/// The address with the pairs as its query; without pairs the address alone, with no "?".
[[nodiscard]] std::string with_query(std::string_view url, const QueryPairs& pairs);

/// Scheme, host (lower case) and port (the scheme's default filled in) of an absolute address.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};
/// None for a text that is no absolute http(s) address.
[[nodiscard]] std::optional<Origin> origin_of(std::string_view url);
/// True when both addresses have the same scheme, host and port.
[[nodiscard]] bool same_origin(std::string_view url, std::string_view other);
/// An address as a reply's Location header gives it, resolved against the address it came
/// from; none when it cannot be resolved.
[[nodiscard]] std::optional<std::string> resolve_url(std::string_view from, std::string_view location);

}  // namespace quillora::services
