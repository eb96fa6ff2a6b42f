// An update manifest ("latest.json") as an update endpoint may serve it, read for the platform
// "linux-x86_64" and turned into the reply the page gets, and every line of the same text read
// as a semantic version and ordered against a ladder of known versions.
//
// Checks: only PluginError leaves the manifest reader; a manifest it accepts has a version that
// parses, an http(s) package address and a signature, and its raw value agrees with the fields
// and can be sent to the page. A version that parses writes back as its text, orders the same
// way from both sides, sits at one place in the ladder, and equals another exactly when the two
// agree on all but the build.

#include <array>
#include <compare>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"

using namespace quillora;
using fuzzing::check;
using platform::SemVer;

namespace {

constexpr const char* kTarget = "linux-x86_64";

// Strictly ascending in precedence.
const std::array<const char*, 16> kLadder = {
    "0.0.0",         "0.2.1",
    "0.2.2-rc.1",    "0.2.2",
    "0.10.0",        "1.0.0-0",
    "1.0.0-1",       "1.0.0-alpha",
    "1.0.0-alpha.1", "1.0.0-alpha.beta",
    "1.0.0-beta",    "1.0.0-beta.2",
    "1.0.0-beta.11", "1.0.0-rc.1",
    "1.0.0",         "18446744073709551615.18446744073709551615.18446744073709551615",
};

const std::vector<SemVer>& ladder() {
    static const std::vector<SemVer> versions = [] {
        std::vector<SemVer> out;
        for (const char* text : kLadder) {
            auto v = platform::parse_semver(text);
            check(v.has_value(), "a ladder version does not parse", text);
            out.push_back(*v);
        }
        return out;
    }();
    return versions;
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ".") + id;
    return out;
}

std::string written(const SemVer& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.prerelease.empty()) out += "-" + join(v.prerelease);
    if (!v.build.empty()) out += "+" + v.build;
    return out;
}

bool ascii_identifiers(std::string_view ids) {
    for (char c : ids)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.'))
            return false;
    return true;
}

std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

void check_pair(const SemVer& a, const SemVer& b, std::string_view text) {
    const auto ab = a <=> b;
    check(ab == reversed(b <=> a), "order differs from the other side", text);
    const bool same = a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.prerelease == b.prerelease;
    check((ab == 0) == same, "equal versions that differ, or different versions that are equal", text);
    check((a == b) == same, "operator== disagrees with the order", text);
}

void check_version(const SemVer& v, std::string_view text) {
    check(written(v) == text, "version does not write back as its text", text);
    for (const auto& id : v.prerelease) check(!id.empty() && ascii_identifiers(id), "bad pre-release identifier", text);
    check(ascii_identifiers(v.build), "bad build identifier", text);
    check((v <=> v) == 0, "version differs from itself", text);

    // Along the ladder the comparison runs greater ... (equal at most once) ... less.
    int phase = 0;  // 0: above the rungs so far, 1: equal to the last one, 2: below
    for (const SemVer& rung : ladder()) {
        check_pair(v, rung, text);
        const auto c = v <=> rung;
        const int now = c > 0 ? 0 : c == 0 ? 1 : 2;
        check(now >= phase && !(now == 1 && phase == 1), "version has no one place in the ladder", text);
        phase = now;
    }
}

void check_versions(std::string_view text) {
    std::vector<std::pair<SemVer, std::string_view>> parsed;
    std::size_t start = 0;
    for (int line = 0; line < 8 && start <= text.size(); ++line) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view candidate =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (auto v = platform::parse_semver(candidate)) {
            check_version(*v, candidate);
            parsed.emplace_back(std::move(*v), candidate);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (const auto& [a, at] : parsed)
        for (const auto& [b, bt] : parsed) {
            check_pair(a, b, at);
            for (const auto& [c, ct] : parsed)
                if ((a <=> b) < 0 && (b <=> c) < 0) check((a <=> c) < 0, "order is not transitive", ct);
        }
}

void check_release(const platform::UpdateRelease& r) {
    const auto version = platform::parse_semver(r.version);
    check(version.has_value(), "accepted manifest's version does not parse", r.version);
    check_version(*version, r.version);
    check(r.url.starts_with("https://") || r.url.starts_with("http://"), "package address is not http(s)", r.url);
    check(!r.signature.empty(), "accepted manifest has no signature");

    check(r.raw.is_object(), "raw manifest is not an object");
    check(r.raw.at("version") == r.version, "raw version differs");
    const auto& entry = r.raw.at("platforms").at(kTarget);
    check(entry.at("url") == r.url, "raw package address differs");
    check(entry.at("signature") == r.signature, "raw signature differs");
    check(r.size.has_value() == (entry.contains("size") && !entry.at("size").is_null()), "size differs");
    if (r.size) check(entry.at("size") == *r.size, "raw size differs");
    check(r.notes.has_value() == (r.raw.contains("notes") && !r.raw.at("notes").is_null()), "notes differ");
    check(r.pub_date.has_value() == (r.raw.contains("pub_date") && !r.raw.at("pub_date").is_null()), "date differs");

    // What the check command answers the page with.
    json::Ordered out = json::Ordered::object();
    out["version"] = r.version;
    out["rawJson"] = r.raw;
    (void)out.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::as_text(data, size);
    try {
        check_release(platform::parse_update_manifest(text, kTarget));
    } catch (const platform::PluginError&) {}
    check_versions(text);
    return 0;
}
