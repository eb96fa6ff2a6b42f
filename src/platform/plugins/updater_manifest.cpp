// Semantic versions and the update manifest.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/identity.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::platform {

// Joins the two identity constants with a hyphen, giving one string of the form "os-arch".
std::string updater_target() { return std::string(identity::kOs) + "-" + std::string(identity::kArch); }

// Resolves the running executable through the Linux /proc/self/exe link; an empty path means the
// link could not be read.
std::filesystem::path running_program_path() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so one byte is held back and the returned length, not a
    // terminator, bounds the string built from the buffer.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    // Linux appends " (deleted)" to the link once the executable file has been unlinked or
    // replaced, so the suffix is cut to get back the path itself.
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

// ---- semantic versions --------------------------------------------------------------------

namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Reads one version number. Leading zeros are refused, so "01" fails while "0" and "10" pass, and
// from_chars reports a value beyond 64 bits as out of range, which also fails.
bool read_number(std::string_view s, std::uint64_t& out) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Checks one dot-separated identifier: at least one character, each a letter, digit or hyphen, so
// the empty piece between the dots of "rc..1" is refused.
bool valid_identifier(std::string_view s, bool prerelease) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    // A numeric pre-release identifier has no leading zero; build identifiers may.
    return !(prerelease && is_digits(s) && s.size() > 1 && s[0] == '0');
}

// Splits at every separator and keeps empty pieces, so "a." gives {"a", ""} and an empty text
// gives one empty piece; the callers rely on that to refuse empty identifiers.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

// Peels the parts off from the right: the build after the first '+', then the pre-release after
// the first '-' of what is left, then exactly three numbers. For "1.2.3-rc.1+b.5" the build is
// "b.5", the pre-release is {"rc", "1"} and the numbers are 1, 2 and 3. Hyphens after the first
// stay inside the pre-release, so "1.0.0-x-y" has the single identifier "x-y".
std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build is cut off first because build identifiers may contain '-', which must not be
    // taken for the pre-release mark.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        for (std::string_view id : split(build, '.'))
            if (!valid_identifier(id, false)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        for (std::string_view id : split(text.substr(dash + 1), '.')) {
            if (!valid_identifier(id, true)) return std::nullopt;
            v.prerelease.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    const auto numbers = split(text, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], v.major) || !read_number(numbers[1], v.minor) ||
        !read_number(numbers[2], v.patch))
        return std::nullopt;
    return v;
}

// Orders by the three numbers, then by pre-release; the build is never looked at, so two versions
// differing only in build compare equal.
std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
    // A release ranks above its own pre-releases.
    if (prerelease.empty() || o.prerelease.empty()) return prerelease.empty() <=> o.prerelease.empty();
    for (std::size_t i = 0; i < prerelease.size() && i < o.prerelease.size(); ++i) {
        const std::string& a = prerelease[i];
        const std::string& b = o.prerelease[i];
        const bool an = is_digits(a), bn = is_digits(b);
        // Two numeric identifiers are compared without parsing them: "9" < "10" because it is
        // shorter, and equal lengths fall back to character order.
        if (an && bn) {
            // Numeric identifiers have no leading zeros, so the longer one is the larger.
            if (auto c = a.size() <=> b.size(); c != 0) return c;
            if (auto c = a <=> b; c != 0) return c;
        } else if (an != bn) {
            // A numeric identifier ranks below an alphanumeric one, so 1.0.0-1 < 1.0.0-alpha.
            return an ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a <=> b; c != 0) {
            return c;
        }
    }
    // When one list is a prefix of the other, the longer is greater: 1.0.0-alpha < 1.0.0-alpha.1.
    return prerelease.size() <=> o.prerelease.size();
}

// ---- the update manifest ------------------------------------------------------------------

namespace {

[[noreturn]] void bad_manifest(const std::string& why) { throw PluginError("invalid update manifest: " + why); }

// True when n digits start at position at; the length test comes first so substr is never asked
// for text past the end.
bool digits_at(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return false;
    return is_digits(s.substr(at, n));
}

// "2026-12-01T08:00:00Z", with optional fractions of a second and a "+HH:MM" offset.
bool is_rfc3339(std::string_view s) {
    // The date part: four-digit year, then two-digit month and day, each after a '-'. The size
    // tests keep the reads of s[4] and s[7] within bounds.
    if (!(digits_at(s, 0, 4) && s.size() > 4 && s[4] == '-' && digits_at(s, 5, 2) && s.size() > 7 && s[7] == '-' &&
          digits_at(s, 8, 2)))
        return false;
    // At least 19 characters are needed for date, separator and time, which also keeps the fixed
    // indexes up to 18 below in range. The separator may be 'T', 't' or a space.
    if (s.size() < 19 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return false;
    if (!(digits_at(s, 11, 2) && s[13] == ':' && digits_at(s, 14, 2) && s[16] == ':' && digits_at(s, 17, 2)))
        return false;
    std::size_t i = 19;
    // A fraction, when present, needs at least one digit after the dot and may have any number of
    // them.
    if (i < s.size() && s[i] == '.') {
        const std::size_t start = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    // Everything after the seconds must be exactly a zone: "Z", "z", or six characters "+HH:MM" or
    // "-HH:MM"; an empty rest is refused.
    const std::string_view zone = s.substr(i);
    if (zone == "Z" || zone == "z") return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':' &&
           digits_at(zone, 4, 2);
}

// How deeply arrays and objects nest in a JSON text (brackets inside strings left out). The
// JSON library recurses over nesting, so a deep reply is refused before it is read.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    // Worked example: for [{"a":[1]}] the depth reaches 3.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A missing key and a JSON null both mean absent; any other non-string value makes the whole
// manifest invalid.
std::optional<std::string> optional_string(const json::Ordered& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) bad_manifest("`" + std::string(key) + "` must be a string");
    return it->get<std::string>();
}

}  // namespace

// The depth test runs on the raw text before parsing. Parsing with exceptions switched off turns a
// syntax error into a discarded value, reported as "not JSON".
UpdateRelease parse_update_manifest(std::string_view text, std::string_view target) {
    if (nesting_depth(text) > json::kMaxDepth)
        bad_manifest("the reply nests arrays and objects deeper than " + std::to_string(json::kMaxDepth) + " levels");
    json::Ordered doc = json::Ordered::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) bad_manifest("the reply is not JSON");
    if (!doc.is_object()) bad_manifest("the reply is not a JSON object");

    UpdateRelease release;
    // The version must be present and parse as a semantic version; the text itself is kept, not
    // the parsed form.
    const auto version = optional_string(doc, "version");
    if (!version) bad_manifest("`version` is missing");
    if (!parse_semver(*version)) bad_manifest("`version` \"" + *version + "\" is not a semantic version");
    release.version = *version;
    release.notes = optional_string(doc, "notes");
    release.pub_date = optional_string(doc, "pub_date");
    // The date is optional but, when given, must pass the layout check.
    if (release.pub_date && !is_rfc3339(*release.pub_date))
        bad_manifest("`pub_date` \"" + *release.pub_date + "\" is not an RFC 3339 date");

    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) bad_manifest("`platforms` must be an object");
    // Only the entry whose key equals the target is read; entries for other platforms are not
    // examined.
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end()) bad_manifest("no package for the platform " + std::string(target));
    if (!entry->is_object()) bad_manifest("`platforms." + std::string(target) + "` must be an object");
    const auto url = optional_string(*entry, "url");
    const auto signature = optional_string(*entry, "signature");
    // The test short-circuits, so the scheme check below dereferences url only once a non-empty
    // value is known.
    if (!url || url->empty()) bad_manifest("`platforms." + std::string(target) + ".url` is missing");
    if (!url->starts_with("https://") && !url->starts_with("http://"))
        bad_manifest("the package address " + *url + " is not an http or https address");
    if (!signature || signature->empty()) bad_manifest("`platforms." + std::string(target) + ".signature` is missing");
    // size is optional and null counts as absent; a negative or fractional number fails
    // is_number_unsigned and is refused.
    if (auto size = entry->find("size"); size != entry->end() && !size->is_null()) {
        if (!size->is_number_unsigned())
            bad_manifest("`platforms." + std::string(target) + ".size` must be a whole number of bytes");
        release.size = size->get<std::uint64_t>();
    }
    release.url = *url;
    release.signature = *signature;
    // The document is moved in last because platforms and entry are iterators into it and are used
    // up to this point.
    release.raw = std::move(doc);
    return release;
}

// Scans fields separated by spaces or tabs for one starting with "version:" and returns the rest
// of that field. For "a version:1.2.0 b" the result is "1.2.0"; with no such field, or with two,
// there is no result. A field of just "version:" yields an empty string rather than nothing.
std::optional<std::string> trusted_comment_version(std::string_view comment) {
    constexpr std::string_view kField = "version:";
    std::optional<std::string> version;
    std::size_t start = 0;
    while (start < comment.size()) {
        // At the last field find_first_of gives npos, clamped to the size so end - start stays
        // that field's length; consecutive separators give empty fields, which the prefix test
        // passes over.
        const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
        const std::string_view field = comment.substr(start, end - start);
        if (field.starts_with(kField)) {
            if (version) return std::nullopt;  // two versions name none
            version = std::string(field.substr(kField.size()));
        }
        start = end + 1;
    }
    return version;
}

}  // namespace quillora::platform
