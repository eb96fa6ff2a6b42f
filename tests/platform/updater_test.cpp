// The updater: versions, the update manifest, minisign signatures, replacing the installed
// program, and the plugin's commands against a loopback update server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "platform/page_events.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/plugins/updater.hpp"
#include "app/manifest.hpp"
#include "app/plugin_assembly.hpp"
#include "support/loopback_socket.hpp"
#include "support/test_app.hpp"
#ifdef QUILLORA_HAS_DEVSERVICE
#include "support/dev_service.hpp"
#endif
#include "update_sign/signer.hpp"

using namespace quillora;
using commands::Reply;
using platform::PluginError;
using testing_support::TempDir;

namespace {

// Reads a whole file as bytes; a missing file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, closed at the end of the statement, so chmod runs on the finished
// file. Setting the mode explicitly keeps it independent of the umask.
void write_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0755) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::chmod(path.c_str(), mode);
}

// Sorted so that comparisons with expected lists do not depend on directory order.
std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a failing call must say, as a substring; empty for success.
::testing::AssertionResult fails_with(const std::function<void()>& call, const std::string& part) {
    // Succeeds only when the call throws a PluginError whose message contains part. Any other
    // exception is not caught here and propagates to the test.
    try {
        call();
    } catch (const PluginError& e) {
        if (std::string(e.what()).find(part) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "error \"" << e.what() << "\" does not contain \"" << part << "\"";
    }
    return ::testing::AssertionFailure() << "no error, expected one containing \"" << part << "\"";
}

// ---- semantic versions --------------------------------------------------------------------

TEST(SemVerTest, ParsesStrictly) {
    // Valid forms include prerelease identifiers made of letters, digits and hyphens separated by
    // dots, and build metadata after +, which may have leading zeros.
    for (const char* ok : {"0.2.2", "1.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001"})
        EXPECT_TRUE(platform::parse_semver(ok)) << ok;
    // Refused: too few or too many core parts, a v prefix, leading zeros in core numbers or in a
    // numeric prerelease identifier, empty identifiers, spaces, and a core number of twenty
    // digits, beyond what 64 bits hold.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
          "1.2.3-a..b", "1.2.3-a b", " 1.2.3", "1.2.3 ", "a.b.c", "-1.2.3", "99999999999999999999.0.0"})
        EXPECT_FALSE(platform::parse_semver(bad)) << bad;
}

TEST(SemVerTest, OrdersByPrecedence) {
    // Each version is lower than the next, as semantic versioning 2.0.0 orders them.
    const std::vector<std::string> ascending = {
        "0.2.1",         "0.2.2-rc.1",       "0.2.2",      "0.2.10",       "0.10.0",        "1.0.0-0",    "1.0.0-alpha",
        "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
        "2.0.0"};
    // Only neighbours are compared, with both < and > so that each operator is covered. For
    // example, 0.2.10 follows 0.2.2 because parts compare as numbers, and beta.2 precedes beta.11
    // for the same reason.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = *platform::parse_semver(ascending[i]);
        const auto b = *platform::parse_semver(ascending[i + 1]);
        EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(b > a) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata takes no part in equality.
    EXPECT_TRUE(*platform::parse_semver("1.2.3+build.1") == *platform::parse_semver("1.2.3+other"));
}

// ---- the update manifest ------------------------------------------------------------------

constexpr const char* kTarget = "linux-x86_64";

// Builds a manifest with one linux-x86_64 entry. extra is placed after version and entry_extra
// inside the entry; each must start with a comma. By default extra adds notes and pub_date, and an
// empty extra leaves both out.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature,
                          const std::string& extra = R"(, "notes": "Fixes", "pub_date": "2026-11-30T08:15:00Z")",
                          const std::string& entry_extra = "") {
    return R"({"version": ")" + version + "\"" + extra + R"(, "platforms": {"linux-x86_64": {"url": ")" + url +
           R"(", "signature": ")" + signature + "\"" + entry_extra + "}}}";
}

TEST(UpdateManifestTest, ReadsTheTargetsEntry) {
    // The target's entry is picked out of platforms. Other targets' entries stay reachable only
    // through raw.
    const auto r = platform::parse_update_manifest(
        R"({"version": "0.3.0", "notes": "Line 1\nLine 2", "pub_date": "2026-11-30T08:15:00.5+08:00",
            "platforms": {"windows-x86_64": {"url": "https://x/win.exe", "signature": "w"},
                          "linux-x86_64": {"url": "https://x/quillora", "signature": "c2ln", "size": 31457280}}})",
        kTarget);
    EXPECT_EQ(r.version, "0.3.0");
    EXPECT_EQ(r.notes, "Line 1\nLine 2");
    // The date is kept as the text given, fractional seconds and offset included.
    EXPECT_EQ(r.pub_date, "2026-11-30T08:15:00.5+08:00");
    EXPECT_EQ(r.url, "https://x/quillora");
    EXPECT_EQ(r.signature, "c2ln");
    EXPECT_EQ(r.size, 31457280u);
    EXPECT_EQ(r.raw["platforms"]["windows-x86_64"]["url"], "https://x/win.exe");

    // An empty extra and no size leave all three optional fields empty.
    const auto bare = platform::parse_update_manifest(manifest_json("1.0.0", "http://127.0.0.1/p", "s", ""), kTarget);
    EXPECT_FALSE(bare.notes);
    EXPECT_FALSE(bare.pub_date);
    EXPECT_FALSE(bare.size);
}

TEST(UpdateManifestTest, NestingUpToTheLimitIsRead) {
    // The manifest object is the first level; brackets inside strings do not nest.
    const std::string extra = ", \"extra\": " + std::string(127, '[') + std::string(127, ']') + ", \"notes\": \"" +
                              std::string(1000, '[') + "\\\"{\"";
    // The manifest object plus 127 nested arrays make 128 levels, which is accepted. The notes
    // string holds a thousand brackets, an escaped quote and a brace, none of which nest.
    const auto r = platform::parse_update_manifest(manifest_json("1.0.0", "https://x/p", "s", extra), kTarget);
    EXPECT_EQ(r.notes, std::string(1000, '[') + "\"{");
    // Here 128 arrays inside the object make 129 levels, one past the limit.
    EXPECT_TRUE(fails_with(
        [] {
            (void)platform::parse_update_manifest(
                manifest_json("1.0.0", "https://x/p", "s",
                              ", \"extra\": [" + std::string(127, '[') + "]" + std::string(127, ']')),
                kTarget);
        },
        "deeper than 128 levels"));
}

struct BadManifest {
    // Suffix of the generated test name.
    const char* name;
    std::string text;
    // A substring that the error message must contain.
    const char* error;
};

class UpdateManifestErrorTest : public testing::TestWithParam<BadManifest> {};

TEST_P(UpdateManifestErrorTest, IsRefusedWithAReason) {
    // The text is parsed for the same target that manifest_json writes.
    EXPECT_TRUE(fails_with([] { (void)platform::parse_update_manifest(GetParam().text, kTarget); }, GetParam().error));
}

// The rows cover a reply that is not JSON or not an object; a version that is missing, not a
// string or not semantic; missing platforms; no entry for the target, or an entry that is not an
// object; a missing url or a non-http one; a missing signature; a bad date; a size that is
// negative, text or fractional; notes that are not a string; and nesting past 128 levels, closed
// or not.
INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdateManifestErrorTest,
    testing::Values(
        BadManifest{"not_json", "<html>Not Found</html>", "invalid update manifest: the reply is not JSON"},
        BadManifest{"empty", "", "the reply is not JSON"},
        BadManifest{"array", "[1]", "the reply is not a JSON object"},
        BadManifest{"no_version", R"({"platforms": {}})", "`version` is missing"},
        BadManifest{"number_version", R"({"version": 3, "platforms": {}})", "`version` must be a string"},
        BadManifest{"not_semver", manifest_json("v0.3", "https://x/p", "s"), "\"v0.3\" is not a semantic version"},
        BadManifest{"no_platforms", R"({"version": "1.0.0"})", "`platforms` must be an object"},
        BadManifest{"other_platform",
                    R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"url": "https://x", "signature": "s"}}})",
                    "no package for the platform linux-x86_64"},
        BadManifest{"entry_not_object", R"({"version": "1.0.0", "platforms": {"linux-x86_64": "https://x"}})",
                    "`platforms.linux-x86_64` must be an object"},
        BadManifest{"no_url", R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
                    "`platforms.linux-x86_64.url` is missing"},
        BadManifest{"file_url", manifest_json("1.0.0", "file:///etc/passwd", "s"), "is not an http or https address"},
        BadManifest{"no_signature", R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
                    "`platforms.linux-x86_64.signature` is missing"},
        BadManifest{"bad_date", manifest_json("1.0.0", "https://x/p", "s", R"(, "pub_date": "yesterday")"),
                    "\"yesterday\" is not an RFC 3339 date"},
        BadManifest{"negative_size", manifest_json("1.0.0", "https://x/p", "s", "", R"(, "size": -1)"),
                    "`platforms.linux-x86_64.size` must be a whole number of bytes"},
        BadManifest{"size_as_text", manifest_json("1.0.0", "https://x/p", "s", "", R"(, "size": "100")"),
                    "must be a whole number of bytes"},
        BadManifest{"fractional_size", manifest_json("1.0.0", "https://x/p", "s", "", R"(, "size": 1.5)"),
                    "must be a whole number of bytes"},
        BadManifest{"notes_not_text", manifest_json("1.0.0", "https://x/p", "s", R"(, "notes": ["a"])"),
                    "`notes` must be a string"},
        // Read as it stands, this overflowed the stack of the JSON library.
        BadManifest{"deeply_nested",
                    manifest_json("1.0.0", "https://x/p", "s",
                                  ", \"extra\": " + std::string(200000, '[') + std::string(200000, ']')),
                    "nests arrays and objects deeper than 128 levels"},
        BadManifest{"unclosed_nesting", std::string(200000, '{'), "deeper than 128 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- minisign -----------------------------------------------------------------------------

std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
    // Rewrites one zero-based line. Every line gets a trailing newline, the last one included.
    std::istringstream in(text);
    std::string out, current;
    for (std::size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
    return out;
}

// Answers the zero-based line without its newline, or an empty string past the end.
std::string line_of(const std::string& text, std::size_t index) {
    std::istringstream in(text);
    std::string current;
    for (std::size_t i = 0; std::getline(in, current); ++i)
        if (i == index) return current;
    return {};
}

struct SignatureCase {
    // Suffix of the generated test name.
    const char* name;
    // Builds (data, signature text, public key) from the signing key and another key.
    std::function<std::tuple<std::string, std::string, std::string>(const tools::SigningKey&, const tools::SigningKey&)>
        make;
    const char* error;  ///< empty: it verifies
};

// The literal is split after \x7f so that the hex escape does not take in the E after it. The
// explicit length keeps the bytes after the embedded NUL.
const std::string kPackage = std::string(
    "\x7f"
    "ELF program bytes\0\1\2",
    22);

class MinisignTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(MinisignTest, Verifies) {
    // Static, so the two keys are generated once and shared by every row.
    static const tools::SigningKey key = tools::SigningKey::generate();
    static const tools::SigningKey other = tools::SigningKey::generate();
    // Named references, not structured bindings: the lambda below captures them, which clang 14
    // does not allow for bindings.
    const auto made = GetParam().make(key, other);
    const auto& data = std::get<0>(made);
    const auto& signature = std::get<1>(made);
    const auto& pubkey = std::get<2>(made);
    // An empty error text means the row must verify.
    if (std::string(GetParam().error).empty()) {
        EXPECT_NO_THROW((void)platform::verify_minisign(data, signature, pubkey));
    } else {
        EXPECT_TRUE(fails_with([&] { (void)platform::verify_minisign(data, signature, pubkey); }, GetParam().error));
    }
}

using tools::minisign_sign;
using Made = std::tuple<std::string, std::string, std::string>;

INSTANTIATE_TEST_SUITE_P(
    Signatures, MinisignTest,
    testing::Values(
        SignatureCase{"prehashed_ED",
                      [](auto& k, auto&) {
                          // true makes the prehashed form and false the legacy one, as the row
                          // names show. "t" is the trusted comment.
                          return Made{kPackage, minisign_sign(k, kPackage, true, "t"), k.public_key_base64()};
                      },
                      ""},
        SignatureCase{"legacy_Ed",
                      [](auto& k, auto&) {
                          return Made{kPackage, minisign_sign(k, kPackage, false, "t"), k.public_key_base64()};
                      },
                      ""},
        SignatureCase{
            "signature_as_base64_and_key_line_alone",
            [](auto& k, auto&) {
                // The signature may also arrive Base64-wrapped, and the key as the bare key line
                // instead of a Base64 key file.
                return Made{kPackage, tools::base64(minisign_sign(k, kPackage, true, "t")), k.public_key_line()};
            },
            ""},
        SignatureCase{"crlf_lines",
                      [](auto& k, auto&) {
                          std::string s = minisign_sign(k, kPackage, true, "t"), crlf;
                          // Every newline becomes CRLF, which verification must accept.
                          for (char c : s) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                          return Made{kPackage, crlf, k.public_key_base64()};
                      },
                      ""},
        SignatureCase{"changed_byte_ED",
                      [](auto& k, auto&) {
                          std::string changed = kPackage;
                          // Flips the low bit of one byte of the data; the signature stays over
                          // the original.
                          changed[5] ^= 1;
                          return Made{changed, minisign_sign(k, kPackage, true, "t"), k.public_key_base64()};
                      },
                      "signature does not verify"},
        SignatureCase{"changed_byte_Ed",
                      [](auto& k, auto&) {
                          // One appended byte must also fail the legacy form.
                          return Made{kPackage + "x", minisign_sign(k, kPackage, false, "t"), k.public_key_base64()};
                      },
                      "signature does not verify"},
        SignatureCase{"changed_trusted_comment",
                      [](auto& k, auto&) {
                          // The third line holds the trusted comment. Changing it leaves the data
                          // signature valid, so only the comment's check can fail.
                          return Made{kPackage,
                                      replace_line(minisign_sign(k, kPackage, true, "timestamp:1"), 2,
                                                   "trusted comment: timestamp:2"),
                                      k.public_key_base64()};
                      },
                      "trusted comment does not verify"},
        SignatureCase{"another_key",
                      [](auto& k, auto& o) {
                          // Signed by the other key, whose key id differs from the configured
                          // key's.
                          return Made{kPackage, minisign_sign(o, kPackage, true, "t"), k.public_key_base64()};
                      },
                      "signed with another key"},
        SignatureCase{"another_key_with_the_same_id",
                      [](auto& k, auto& o) {
                          // A copy of the other key that takes the expected key's id. The id check
                          // passes, and only the signature itself can fail.
                          tools::SigningKey forged = o;
                          forged.id = k.id;
                          return Made{kPackage, minisign_sign(forged, kPackage, true, "t"), k.public_key_base64()};
                      },
                      "signature does not verify"},
        SignatureCase{"unknown_algorithm",
                      [](auto& k, auto&) {
                          const std::string s = minisign_sign(k, kPackage, true, "t");
                          std::string line = line_of(s, 1);
                          line[1] = 'X';  // "ED" in Base64 begins "RUQ"; "EX" is another algorithm
                          line[2] = 'V';
                          return Made{kPackage, replace_line(s, 1, line), k.public_key_base64()};
                      },
                      "unknown algorithm"},
        SignatureCase{"truncated_to_two_lines",
                      [](auto& k, auto&) {
                          const std::string s = minisign_sign(k, kPackage, true, "t");
                          // Keeps the first two lines, through the second newline.
                          return Made{kPackage, s.substr(0, s.find('\n', s.find('\n') + 1) + 1), k.public_key_base64()};
                      },
                      "it has 2 of its 4 lines"},
        SignatureCase{"truncated_signature_line",
                      [](auto& k, auto&) {
                          const std::string s = minisign_sign(k, kPackage, true, "t");
                          // Cuts the signature line to 40 characters.
                          return Made{kPackage, replace_line(s, 1, line_of(s, 1).substr(0, 40)), k.public_key_base64()};
                      },
                      "signature line is not 74 bytes"},
        SignatureCase{"empty_signature",
                      [](auto& k, auto&) {
                          return Made{kPackage, "", k.public_key_base64()};
                      },
                      "malformed"},
        SignatureCase{"key_of_another_algorithm",
                      [](auto& k, auto&) {
                          // A key blob tagged with another algorithm, wrapped in a key file and
                          // Base64-encoded like a real one.
                          std::string raw = "EC" + std::string(40, '\1');
                          return Made{kPackage, minisign_sign(k, kPackage, true, "t"),
                                      tools::base64("untrusted comment: k\n" + tools::base64(raw) + "\n")};
                      },
                      "not an Ed25519 minisign key"},
        SignatureCase{"no_key",
                      [](auto& k, auto&) {
                          // An empty public key stands for no configured key.
                          return Made{kPackage, minisign_sign(k, kPackage, true, "t"), ""};
                      },
                      "no update key is configured"}),
    [](const auto& info) { return std::string(info.param.name); });

// Debian's minisign checks what this code signs, and this code checks what minisign signs.
TEST(MinisignInteropTest, AgreesWithTheMinisignTool) {
    // Skipped when no minisign command is on PATH.
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
    TempDir dir;
    const auto p = [&](const char* name) { return (dir.path() / name).string(); };
    write_file(p("package"), kPackage);

    const tools::SigningKey key = tools::SigningKey::generate();
    write_file(p("ours.minisig"), minisign_sign(key, kPackage, true, "timestamp:1"));
    write_file(p("ours-legacy.minisig"), minisign_sign(key, kPackage, false, "timestamp:1"));
    for (const char* sig : {"ours.minisig", "ours-legacy.minisig"}) {
        // -V verifies, quietly with -q; -m names the data, -x the signature and -P the public key
        // line. Exit status 0 means the tool accepted our signature.
        const std::string cmd = "minisign -Vq -m " + p("package") + " -x " + p(sig) + " -P " + key.public_key_line();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // -G makes a key pair, without a password because of -W, and -S signs with the trusted comment
    // given by -t.
    const std::string make = "minisign -GW -p " + p("theirs.pub") + " -s " + p("theirs.key") + " >/dev/null && " +
                             "minisign -S -s " + p("theirs.key") + " -m " + p("package") + " -x " +
                             p("theirs.minisig") + " -t 'release 9' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The public key file is Base64-encoded whole, the form in which the configured key is given.
    const std::string pubkey = tools::base64(read_file(p("theirs.pub")));
    // verify_minisign answers the trusted comment.
    EXPECT_EQ(platform::verify_minisign(kPackage, read_file(p("theirs.minisig")), pubkey), "release 9");
    EXPECT_TRUE(
        fails_with([&] { (void)platform::verify_minisign(kPackage + "!", read_file(p("theirs.minisig")), pubkey); },
                   "does not verify"));
}

// A package on disk is checked from the file, as the data itself would be.
TEST(MinisignFileTest, VerifiesTheFileAsItsBytes) {
    TempDir dir;
    const tools::SigningKey key = tools::SigningKey::generate();
    const std::string package = kPackage + std::string(200000, 'x');  // more than one read
    std::string changed = package;
    // The changed byte lies in the middle of the package, past the first read.
    changed[150000] ^= 1;
    for (bool prehashed : {true, false}) {
        // The signature and key are parsed once; verify_file then reads the package from an open
        // descriptor.
        const platform::MinisignSignature signature(minisign_sign(key, package, prehashed, "version:1.0.0"),
                                                    key.public_key_base64());
        for (const auto& [bytes, verifies] :
             {std::pair{package, true}, std::pair{changed, false}, std::pair{std::string(), false}}) {
            // The same path is rewritten for each case, and the descriptor opened after it reads
            // the new bytes.
            write_file(dir.path() / "package", bytes);
            const int fd = ::open((dir.path() / "package").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (verifies) EXPECT_NO_THROW(signature.verify_file(fd)) << prehashed;
            else EXPECT_TRUE(fails_with([&] { signature.verify_file(fd); }, "signature does not verify")) << prehashed;
            ::close(fd);
        }
        // The trusted comment is still available after verification attempts, failed ones
        // included.
        EXPECT_EQ(signature.trusted_comment(), "version:1.0.0");
    }
}

TEST(TrustedCommentTest, NamesTheVersionInItsOneVersionField) {
    struct Case {
        const char* comment;
        std::optional<std::string> version;
    };
    // A version counts only from one field that starts with version:, at the start or after
    // whitespace. No such field, a prefix glued to it (myversion:), or two version fields give
    // nothing; an empty value gives an empty string.
    for (const Case& c : {Case{"timestamp:1764400000\tfile:quillora\tversion:0.3.0", "0.3.0"},
                          Case{"version:1.0.0-rc.1+b5 file:quillora", "1.0.0-rc.1+b5"}, Case{"version:0.3.0", "0.3.0"},
                          Case{"timestamp:1764400000\tfile:quillora", std::nullopt}, Case{"", std::nullopt},
                          Case{"release version:0.3.0", "0.3.0"}, Case{"myversion:0.3.0", std::nullopt},
                          Case{"version:0.3.0\tversion:9.9.9", std::nullopt}, Case{"version:", ""}})
        EXPECT_EQ(platform::trusted_comment_version(c.comment), c.version) << c.comment;
}

// ---- replacing the installed program ------------------------------------------------------

TEST(ReplaceProgramTest, ReplacesTheFileKeepingItsMode) {
    TempDir dir;
    const auto target = dir.path() / "quillora";
    // 0751 is an unusual mode, so any change to the permissions would show.
    write_file(target, "old program", 0751);
    const auto before = std::filesystem::status(target);
    platform::replace_program_file(target, kPackage);
    EXPECT_EQ(read_file(target), kPackage);
    EXPECT_EQ(std::filesystem::status(target).permissions(), before.permissions());
    // No temporary file remains beside the target.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"quillora"});
}

TEST(ReplaceProgramTest, ReplacesTheFileALinkPointsAt) {
    TempDir dir;
    write_file(dir.path() / "quillora-0.2.2", "old program");
    std::filesystem::create_symlink("quillora-0.2.2", dir.path() / "quillora");
    // The link stays a link, and the file it points at gets the new bytes.
    platform::replace_program_file(dir.path() / "quillora", "new program");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "quillora"));
    EXPECT_EQ(read_file(dir.path() / "quillora-0.2.2"), "new program");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"quillora", "quillora-0.2.2"}));
}

TEST(ReplaceProgramTest, AnOpenOldCopyStaysReadable) {
    // The running program keeps its old file: a rename never rewrites it in place.
    TempDir dir;
    const auto target = dir.path() / "quillora";
    write_file(target, "old program");
    // Opened before the replacement, this stream must keep reading the old file's data.
    std::ifstream running(target, std::ios::binary);
    platform::replace_program_file(target, "new program");
    std::string seen((std::istreambuf_iterator<char>(running)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old program");
    EXPECT_EQ(read_file(target), "new program");
}

TEST(ReplaceProgramTest, LeavesEverythingAsItWasWhenTheWriteFails) {
    TempDir dir;
    const auto target = dir.path() / "quillora";
    // Old content of 8192 bytes. The limit set below is 4096, and the new file is 100000 bytes, so
    // its write must fail partway.
    const std::string old(8192, 'o');
    write_file(target, old);
    // A file size limit makes the write of the new file fail halfway (as a full disk would).
    rlimit saved{};
    // Saved so that the limit can be restored for the rest of the test process.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool failed = fails_with([&] { platform::replace_program_file(target, std::string(100000, 'n')); },
                                   "the new file cannot be written");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // failed is checked only after the limit and the signal handler are restored, so a failing
    // check cannot leave them set.
    EXPECT_TRUE(failed);
    EXPECT_EQ(read_file(target), old);
    // The failed write must leave no temporary file behind.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"quillora"});
}

// Two runs at once: one's clean-up leaves the file that the other is writing.
TEST(ReplaceProgramTest, TheCleanUpPassesANewFileInUseBy) {
    TempDir dir;
    write_file(dir.path() / "quillora-0.2.2", "old program");
    std::filesystem::create_symlink("quillora-0.2.2", dir.path() / "quillora");
    // PendingProgram makes its new file beside the link's target, named after the target with a
    // leading dot and .update- after it.
    platform::PendingProgram pending(dir.path() / "quillora");
    EXPECT_EQ(pending.path().parent_path(), dir.path());
    EXPECT_TRUE(pending.path().filename().string().starts_with(".quillora-0.2.2.update-")) << pending.path();
    pending.write("new program");
    // The clean-up must pass over the file that pending holds.
    platform::remove_stale_update_files(dir.path() / "quillora");
    // A second pending program stands for another run starting meanwhile; making it must leave
    // pending's file too.
    platform::PendingProgram other(dir.path() / "quillora");
    EXPECT_TRUE(std::filesystem::exists(pending.path()));
    // commit moves the new file over the link's target.
    pending.commit();
    EXPECT_EQ(read_file(dir.path() / "quillora-0.2.2"), "new program");
}

TEST(ReplaceProgramTest, RefusesWhatCannotBeReplaced) {
    TempDir dir;
    // A missing target is refused with the system's reason and a note that nothing changed.
    EXPECT_TRUE(fails_with([&] { platform::replace_program_file(dir.path() / "missing", "x"); },
                           "it cannot be read: No such file or directory; nothing was changed"));
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_TRUE(fails_with([&] { platform::replace_program_file(dir.path() / "folder", "x"); }, "not a regular file"));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"folder"});

    // A place where no file can be made, even by root: the old file stays as it is.
    const std::string comm = read_file("/proc/self/comm");
    // The refusal must come before anything is written, so the process name reads the same
    // afterwards.
    EXPECT_TRUE(fails_with([&] { platform::replace_program_file("/proc/self/comm", "new"); },
                           "no new file can be made beside it"));
    EXPECT_EQ(read_file("/proc/self/comm"), comm);
}

// After an update the restart must find the new file at the path the program was started from,
// though the kernel then names this process's executable "PATH (deleted)". The test program
// replaces itself with its own bytes to see that.
TEST(ReplaceProgramTest, TheRunningProgramKeepsItsPathOnceReplaced) {
    // Before the replacement, the path must equal the canonical /proc/self/exe.
    const std::filesystem::path self = platform::running_program_path();
    ASSERT_FALSE(self.empty());
    ASSERT_EQ(self, std::filesystem::canonical("/proc/self/exe"));
    const std::string bytes = read_file(self);
    platform::replace_program_file(self, bytes);
    // readlink adds no terminating NUL. The zeroed buffer and the size minus one keep the text
    // terminated.
    char link[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", link, sizeof link - 1), 0);
    EXPECT_TRUE(std::string_view(link).ends_with(" (deleted)")) << link;
    // The answer must be the plain path, without the " (deleted)" the link now ends with.
    EXPECT_EQ(platform::running_program_path(), self);
    EXPECT_EQ(read_file(self), bytes);
}

// ---- the plugin against a loopback update server ------------------------------------------

// An update server on 127.0.0.1: each path answers with what the test put there.
class UpdateServer {
public:
    // By default a route sends status 200 with its whole body and a matching Content-Length.
    struct Route {
        int status = 200;
        std::string body;
        bool chunked = false;                 ///< no Content-Length
        std::optional<std::size_t> cut_at;    ///< drop the connection after this many bytes
        std::optional<std::size_t> declared;  ///< the Content-Length announced, when not the body's
        std::optional<std::size_t> hold_at;   ///< wait after this many bytes until release()
    };

    // One handler serves every GET path. Unknown paths get 404 and are not recorded in hits. A
    // known route is copied under the lock, so the reply is built without holding it and a later
    // put cannot change a reply already under way.
    UpdateServer() {
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Route route;
            {
                std::lock_guard guard(m_mutex);
                auto it = m_routes.find(req.path);
                if (it == m_routes.end()) {
                    res.status = 404;
                    return;
                }
                route = it->second;
                m_hits.push_back(req.path);
            }
            res.status = route.status;
            // Shared so that the content provider, which httplib calls after this handler returns,
            // keeps the body alive.
            auto body = std::make_shared<std::string>(route.body);
            // cut_at defaults to the body's length. hold defaults to SIZE_MAX, which no offset
            // reaches.
            const std::size_t end = route.cut_at.value_or(body->size());
            const std::size_t hold = route.hold_at.value_or(SIZE_MAX);
            // A chunked reply sends 1000 bytes a call and ignores cut_at, hold_at and declared.
            if (route.chunked) {
                res.set_chunked_content_provider(
                    "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                        const std::size_t n = std::min<std::size_t>(1000, body->size() - offset);
                        // done() ends the stream once the offset reaches the body's end.
                        if (n == 0) sink.done();
                        else sink.write(body->data() + offset, n);
                        return true;
                    });
            } else {
                // The announced length may differ from the body, so a body shorter than declared
                // ends by dropping the connection.
                res.set_content_provider(
                    route.declared.value_or(body->size()), "application/octet-stream",
                    [this, body, end, hold](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // Blocks this server thread when the offset is exactly hold. The writes
                        // below stop at hold, so some call always starts there.
                        if (offset == hold) wait_for_release();
                        // Returning false aborts the reply, which the client sees as a download
                        // broken at that byte.
                        if (offset >= std::min(end, body->size())) return false;  // drops the connection
                        // Example: with hold at 100000, writes of 4096 bytes reach 98304, then one
                        // of 1696 bytes ends at 100000, and the next call waits there.
                        const std::size_t stop = offset < hold ? std::min(end, hold) : end;
                        // At most 4096 bytes a call, and never past the stop.
                        sink.write(body->data() + offset, std::min({length, stop - offset, std::size_t{4096}}));
                        return true;
                    });
            }
        });
        // Binds to a free loopback port before the listening thread starts, so url() works as soon
        // as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // Releases first so that a reply held in wait_for_release cannot block stop and join.
    ~UpdateServer() {
        release();
        m_server.stop();
        m_thread.join();
    }

    /// Lets a reply held at Route::hold_at go on.
    void release() {
        std::lock_guard guard(m_mutex);
        m_released = true;
        m_release.notify_all();
    }

    // Replaces any earlier route for the same path.
    void put(const std::string& path, Route route) {
        std::lock_guard guard(m_mutex);
        m_routes[path] = std::move(route);
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // A copy, taken under the lock because the server thread appends to it.
    [[nodiscard]] std::vector<std::string> hits() {
        std::lock_guard guard(m_mutex);
        return m_hits;
    }

private:
    // Once released, every later hold passes at once, because m_released is never reset.
    void wait_for_release() {
        std::unique_lock lock(m_mutex);
        m_release.wait(lock, [this] { return m_released; });
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_released = false;
    std::map<std::string, Route> m_routes;
    std::vector<std::string> m_hits;
};

class UpdaterPluginTest : public testing::Test {
protected:
    // Each test starts with an installed program file, one endpoint on this server, the test key
    // as the trusted key, current version 0.2.2 and the linux-x86_64 target.
    UpdaterPluginTest() {
        write_file(installed, "the installed program 0.2.2");
        settings.endpoints = {server.url("/raw/master/latest.json")};
        settings.pubkey = key.public_key_base64();
        settings.current_version = "0.2.2";
        settings.target = kTarget;
        settings.install_path = installed;
    }

    // Builds a plugin from the settings as they are now, so a settings change applies only to
    // plugins made after it. All plugins share resources and sink.
    std::unique_ptr<platform::Plugin> plugin() { return platform::make_updater_plugin(settings, resources, sink); }

    // The reply callback holds a reference to the local promise. If no reply comes in 30 seconds,
    // the process aborts rather than returning and leaving a late reply to set a promise that is
    // gone.
    Reply call(platform::Plugin& p, const std::string& command, const json::Ordered& args = json::Ordered::object()) {
        std::promise<Reply> promise;
        auto future = promise.get_future();
        p.handle(command, json::Node::from_json(args), platform::Caller{"main"},
                 [&promise](Reply r) { promise.set_value(std::move(r)); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << command << " did not answer";
            std::abort();
        }
        return future.get();
    }

    // Offers `version` with a package signed by the test key for that version (or `signature`,
    // when given); `size` adds the package's stated size to the manifest.
    void offer(const std::string& version, const std::string& package,
               std::optional<std::string> signature = std::nullopt, UpdateServer::Route package_route = {},
               std::optional<std::uint64_t> size = std::nullopt) {
        // By default the package is signed with a trusted comment naming the offered version.
        const std::string sig = signature.value_or(tools::minisign_sign(key, package, true, signed_for(version)));
        server.put("/raw/master/latest.json",
                   {200, manifest_json(version, server.url("/download/quillora"), tools::base64(sig),
                                       R"(, "notes": "Fixes", "pub_date": "2026-11-30T08:15:00Z")",
                                       size ? ", \"size\": " + std::to_string(*size) : "")});
        // A route with no body of its own serves the package; a route with its own body, such as a
        // tampered one, keeps it.
        if (package_route.body.empty()) package_route.body = package;
        server.put("/download/quillora", package_route);
    }

    static std::string signed_for(const std::string& version) {
        return "timestamp:1700000000\tfile:quillora\tversion:" + version;
    }

    // Checks, then downloads and installs what the check found.
    Reply check_and_install(platform::Plugin& p) {
        // check_ok expects an Ok reply and parses its body.
        const json::Ordered found = check_ok(p);
        // A null answer becomes a refusal, so the caller's refusal checks still run.
        if (!found.is_object()) return {Reply::Kind::Refused, "nothing offered: " + found.dump()};
        return call(p, "download_and_install", {{"rid", found["rid"]}});
    }

    // Counts requests for the package path, showing which refusals came before any download.
    std::size_t package_requests() {
        const auto hits = server.hits();
        return static_cast<std::size_t>(std::count(hits.begin(), hits.end(), "/download/quillora"));
    }

    // The body is the update record, or null when nothing is offered.
    json::Ordered check_ok(platform::Plugin& p) {
        const Reply r = call(p, "check");
        EXPECT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        return json::Ordered::parse(r.body);
    }

    TempDir dir;
    const std::filesystem::path installed = dir.path() / "quillora";
    UpdateServer server;
    tools::SigningKey key = tools::SigningKey::generate();
    platform::UpdaterSettings settings;
    platform::ResourceTable resources;
    testing_support::RecordingSink sink;
};

TEST_F(UpdaterPluginTest, CheckAnswersTheUpdateRecordOnlyForANewerVersion) {
    struct Case {
        const char* offered;
        bool newer;
    };
    // Only a strictly newer version is offered. The same version, the same version with other
    // build metadata, a prerelease of it, and an older one answer null; 0.10.0 is newer than 0.2.2
    // because parts compare as numbers.
    for (const Case c :
         {Case{"0.3.0", true}, Case{"0.2.3-beta.1", true}, Case{"0.2.2", false}, Case{"0.2.2+rebuild", false},
          Case{"0.2.2-rc.1", false}, Case{"0.2.1", false}, Case{"0.10.0", true}}) {
        offer(c.offered, kPackage);
        // A fresh plugin for each row, though all rows share the resource table.
        const json::Ordered answer = check_ok(*plugin());
        if (!c.newer) {
            EXPECT_TRUE(answer.is_null()) << c.offered << ": " << answer.dump();
            continue;
        }
        ASSERT_TRUE(answer.is_object()) << c.offered;
        EXPECT_TRUE(answer["rid"].is_number_unsigned());
        EXPECT_EQ(answer["currentVersion"], "0.2.2");
        EXPECT_EQ(answer["version"], c.offered);
        EXPECT_EQ(answer["date"], "2026-11-30T08:15:00Z");
        EXPECT_EQ(answer["body"], "Fixes");
        EXPECT_EQ(answer["rawJson"]["platforms"]["linux-x86_64"]["url"], server.url("/download/quillora"));
        // The keys the page's contract declares for the answer, in its order.
        std::vector<std::string> keys;
        // items() walks the keys in their stored order.
        for (const auto& [key, value] : answer.items()) keys.push_back(key);
        std::vector<std::string> declared;
        // The answer's keys must follow the order of the UpdateInfo schema's fields.
        for (const auto& field : records::schema_for<platform::UpdateInfo>().info().fields)
            declared.emplace_back(field.key);
        EXPECT_EQ(keys, declared);
    }
}

TEST_F(UpdaterPluginTest, CheckTriesTheEndpointsInOrder) {
    offer("0.3.0", kPackage);
    server.put("/broken/latest.json", {500, "oops"});
    server.put("/empty/latest.json", {204, ""});
    // A port with nothing listening, so the first endpoint fails to connect.
    const std::string down = "http://127.0.0.1:" + std::to_string(testing_support::unused_port()) + "/latest.json";

    // The first that answers with a manifest decides; those that fail before it are passed over.
    settings.endpoints = {down, server.url("/broken/latest.json"), server.url("/raw/master/latest.json")};
    EXPECT_EQ(check_ok(*plugin())["version"], "0.3.0");
    // The unreachable endpoint never reaches the server, so hits lists only the two that were
    // asked.
    EXPECT_EQ(server.hits(), (std::vector<std::string>{"/broken/latest.json", "/raw/master/latest.json"}));

    // 204 No Content means nothing is offered, and the later endpoints are not asked.
    settings.endpoints = {server.url("/empty/latest.json"), server.url("/raw/master/latest.json")};
    // Nothing is offered, because 204 stops the check before the second endpoint.
    EXPECT_TRUE(check_ok(*plugin()).is_null());

    // When none answers, the error names each endpoint and what went wrong there.
    server.put("/html/latest.json", {200, "<html>"});
    settings.endpoints = {down, server.url("/broken/latest.json"), server.url("/html/latest.json")};
    const Reply r = call(*plugin(), "check");
    EXPECT_EQ(r.kind, Reply::Kind::Refused);
    // The error starts with the unreachable endpoint, followed by its reason.
    EXPECT_NE(r.body.find("update check failed: " + down + ": "), std::string::npos) << r.body;
    EXPECT_NE(r.body.find(server.url("/broken/latest.json") + ": the endpoint answered 500 Internal Server Error"),
              std::string::npos)
        << r.body;
    EXPECT_NE(r.body.find(server.url("/html/latest.json") + ": invalid update manifest: the reply is not JSON"),
              std::string::npos)
        << r.body;
}

TEST_F(UpdaterPluginTest, DownloadAndInstallReportsProgressAndReplacesTheProgram) {
    const std::string package(100000, 'P');
    // Once with a Content-Length and once chunked.
    for (bool chunked : {false, true}) {
        // The mode is reset to 0750 for each round. The installed program must keep it, which
        // owner_all with group_read and group_exec expresses.
        write_file(installed, "old", 0750);
        // An empty route body means the package itself is served.
        offer("0.3.0", package, std::nullopt, {200, "", chunked});
        auto p = plugin();
        const auto rid = check_ok(*p)["rid"].get<std::uint32_t>();
        const std::size_t events_before = sink.events().size();
        const Reply r = call(*p, "download_and_install", {{"rid", rid}});
        ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        EXPECT_EQ(r.body, "null");
        EXPECT_EQ(read_file(installed), package);
        EXPECT_EQ(std::filesystem::status(installed).permissions(), std::filesystem::perms::owner_all |
                                                                        std::filesystem::perms::group_read |
                                                                        std::filesystem::perms::group_exec);

        const auto events = sink.events();
        // At least Started, one Progress and Finished.
        ASSERT_GE(events.size(), events_before + 3);
        std::uint64_t received = 0;
        for (std::size_t i = events_before; i < events.size(); ++i) {
            const auto& e = events[i];
            EXPECT_EQ(e.name, platform::kUpdaterDownloadEvent);
            EXPECT_EQ(e.payload["rid"], rid);
            const std::string kind = e.payload["event"];
            if (i == events_before) {
                EXPECT_EQ(kind, "Started");
                // contentLength is null for a chunked reply and the package's size otherwise.
                EXPECT_EQ(e.payload["data"]["contentLength"],
                          chunked ? json::Ordered(nullptr) : json::Ordered(package.size()));
            } else if (i + 1 == events.size()) {
                EXPECT_EQ(kind, "Finished");
                EXPECT_FALSE(e.payload.contains("data"));
            } else {
                EXPECT_EQ(kind, "Progress");
                // The Progress chunk lengths must add up to the package size.
                received += e.payload["data"]["chunkLength"].get<std::uint64_t>();
            }
        }
        EXPECT_EQ(received, package.size()) << "chunked: " << chunked;
    }
}

TEST_F(UpdaterPluginTest, NothingIsInstalledFromAPackageThatFails) {
    const std::string package(50000, 'P');
    std::string tampered = package;
    tampered[25000] = 'Q';
    const tools::SigningKey other = tools::SigningKey::generate();
    // One byte over the package limit.
    constexpr std::uint64_t kAboveTheLimit = platform::kMaxPackageBytes + 1;
    struct Case {
        const char* name;
        std::string offered;  ///< the version the manifest offers
        std::string signature;
        UpdateServer::Route route;
        std::optional<std::uint64_t> size;  ///< the manifest's
        const char* error;
        std::size_t downloads;  ///< requests for the package: refusals that can come first send none
    };
    const auto signed_as = [&](const std::string& comment) {
        return tools::minisign_sign(key, package, true, comment);
    };
    const std::string good = signed_as(signed_for("0.3.0"));
    // Serves the real package while announcing a Content-Length one byte over the limit.
    UpdateServer::Route announced_huge{200, package};
    announced_huge.declared = kAboveTheLimit;
    // The downloads column shows what is refused before any fetch: another key, a malformed
    // signature, a signed version that does not match the offer (even 0.3.0+other, whose build
    // metadata alone differs), no version or two versions signed, and a stated size over the
    // limit. Tampered bytes, a 404, a cut, a size mismatch and an announced size over the limit
    // need one request.
    const std::vector<Case> cases = {
        {"tampered", "0.3.0", good, {200, tampered}, {}, "signature does not verify", 1},
        {"another_key",
         "0.3.0",
         tools::minisign_sign(other, package, true, signed_for("0.3.0")),
         {},
         {},
         "signed with another key",
         0},
        {"truncated_signature", "0.3.0", good.substr(0, 120), {}, {}, "signature is malformed", 0},
        {"missing_package", "0.3.0", good, {404, "gone"}, {}, "answered 404 Not Found", 1},
        {"cut_midway", "0.3.0", good, {200, package, false, 20000}, {}, "could not be downloaded whole", 1},
        // The manifest is not signed: an old package, signed in its day, offered as a new one.
        {"older_package_offered_as_newer",
         "9.9.9",
         signed_as(signed_for("0.0.1")),
         {},
         {},
         "the update's signature is for version 0.0.1, not for the offered 9.9.9",
         0},
        {"no_version_signed",
         "0.3.0",
         signed_as("timestamp:1700000000\tfile:quillora"),
         {},
         {},
         "the update's signature names no version",
         0},
        {"two_versions_signed", "0.3.0", signed_as("version:0.3.0 version:9.9.9"), {}, {}, "names no version", 0},
        {"other_build_signed",
         "0.3.0",
         signed_as(signed_for("0.3.0+other")),
         {},
         {},
         "is for version 0.3.0+other, not for the offered 0.3.0",
         0},
        {"larger_than_stated", "0.3.0", good, {}, 1000, "larger than the 1000 bytes the manifest states", 1},
        {"chunked_larger_than_stated",
         "0.3.0",
         good,
         {200, "", true},
         1000,
         "larger than the 1000 bytes the manifest states",
         1},
        {"smaller_than_stated",
         "0.3.0",
         good,
         {},
         60000,
         "the update package has 50000 bytes, not the 60000 the manifest states",
         1},
        {"stated_above_the_limit", "0.3.0", good, {}, kAboveTheLimit, "larger than the limit of 512 MiB", 0},
        {"announced_above_the_limit", "0.3.0", good, announced_huge, {}, "larger than the limit of 512 MiB", 1},
    };
    // Each row restores the installed file, and must leave it and the folder as they were.
    for (const Case& c : cases) {
        write_file(installed, "the installed program 0.2.2");
        const std::size_t downloads_before = package_requests();
        offer(c.offered, package, c.signature, c.route, c.size);
        auto p = plugin();
        const Reply r = check_and_install(*p);
        EXPECT_EQ(r.kind, Reply::Kind::Refused) << c.name;
        EXPECT_NE(r.body.find(c.error), std::string::npos) << c.name << ": " << r.body;
        EXPECT_EQ(read_file(installed), "the installed program 0.2.2") << c.name;
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"quillora"}) << c.name;
        EXPECT_EQ(package_requests() - downloads_before, c.downloads) << c.name;
    }
}

TEST_F(UpdaterPluginTest, APackageOfTheStatedSizeIsInstalled) {
    const std::string package(50000, 'P');
    // The stated size equals the package's, so the size check passes.
    offer("0.3.0", package, std::nullopt, {}, package.size());
    const Reply r = check_and_install(*plugin());
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(read_file(installed), package);
}

// The package goes to disk as it arrives, beside the program and readable by its owner alone
// until it is complete, never whole into memory.
TEST_F(UpdaterPluginTest, ThePackageIsWrittenBesideTheProgramWhileItArrives) {
    const std::string package(200000, 'P');
    UpdateServer::Route route{200, package};
    // The server pauses after 100000 bytes until release().
    route.hold_at = 100000;
    offer("0.3.0", package, std::nullopt, route);
    auto p = plugin();
    const auto rid = check_ok(*p)["rid"];
    std::promise<Reply> done;
    auto finished = done.get_future();
    const json::Ordered args = {{"rid", rid}};
    // handle is called directly so that the test can watch the folder while the reply is still
    // pending.
    p->handle("download_and_install", json::Node::from_json(args), platform::Caller{"main"},
              [&done](Reply r) { done.set_value(std::move(r)); });

    // Polled with a generous limit: the download holds at half the package until released.
    std::optional<std::filesystem::path> partial;
    // Up to 2000 polls 10 ms apart, about 20 seconds, for a new file of exactly the held size.
    for (int i = 0; i < 2000 && !partial; ++i) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with(".quillora.update-") && e.file_size() == 100000)
                partial = e.path();
        if (!partial) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Its mode is read while the download still holds: once released, the whole package is made
    // executable before it takes the program's place.
    std::optional<std::filesystem::perms> mode;
    if (partial) mode = std::filesystem::status(*partial).permissions();
    // Released before the ASSERT so that a failing check does not leave the download held.
    server.release();
    ASSERT_TRUE(partial) << "no half-written package beside the program";
    // .quillora.update- followed by six characters.
    EXPECT_EQ(partial->filename().string().size(), std::string(".quillora.update-XXXXXX").size());
    // Owner read and write only, while the file is still incomplete.
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Reply r = finished.get();
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(read_file(installed), package);
    // Once installed, no new file remains beside the program.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"quillora"});
}

// A run killed while downloading leaves its new file beside the program; the next start and the
// next download remove such files, and nothing else.
TEST_F(UpdaterPluginTest, StaleNewFilesOfKilledRunsAreRemoved) {
    // Each stale file is a regular file with mode 0755.
    const auto stale = [&](const std::string& name) { write_file(dir.path() / name, "half a program", 0755); };
    // Names that must survive: suffixes of five and seven characters, another program's name, no
    // leading dot, a hyphen in the suffix, a link and a directory with matching names, and the
    // program itself.
    const std::vector<std::string> kept = {
        ".quillora.update-AbC12",  ".quillora.update-AbC1234", ".other.update-AbC123",    "quillora.update-AbC123",
        ".quillora.update-Ab-123", ".quillora.update-LINK00",  ".quillora.update-FOLDER", "quillora"};
    for (const std::string& name : kept)
        if (name != "quillora" && name != ".quillora.update-LINK00" && name != ".quillora.update-FOLDER") stale(name);
    std::filesystem::create_symlink("quillora", dir.path() / ".quillora.update-LINK00");
    std::filesystem::create_directory(dir.path() / ".quillora.update-FOLDER");
    // These two match the pattern, six letters or digits after the prefix, and must be removed by
    // the next start.
    stale(".quillora.update-AbC123");
    stale(".quillora.update-9zZ9zz");

    auto p = plugin();  // the start
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(dir.path()), expected);

    stale(".quillora.update-XyZ789");  // left by another run meanwhile
    offer("0.3.0", kPackage);
    const auto rid = check_ok(*p)["rid"].get<std::uint32_t>();
    // download removes the newer stale file but keeps its own verified file.
    ASSERT_EQ(call(*p, "download", {{"rid", rid}}).kind, Reply::Kind::Ok);
    const std::vector<std::string> entries = folder_entries(dir.path());
    std::vector<std::string> added;
    std::set_difference(entries.begin(), entries.end(), expected.begin(), expected.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "only the verified download itself";
    EXPECT_TRUE(added[0].starts_with(".quillora.update-")) << added[0];
    EXPECT_NE(added[0], ".quillora.update-XyZ789");
    EXPECT_EQ(read_file(dir.path() / "quillora"), "the installed program 0.2.2");

    // Another start meanwhile passes the file that this run holds by.
    (void)plugin();
    // The second start left this run's download in place.
    EXPECT_EQ(folder_entries(dir.path()), entries);
    ASSERT_EQ(call(*p, "install", {{"rid", rid}}).kind, Reply::Kind::Ok);
    EXPECT_EQ(read_file(installed), kPackage);
    // install moves the download over the program, so only the expected names remain.
    EXPECT_EQ(folder_entries(dir.path()), expected);
}

TEST_F(UpdaterPluginTest, DownloadThenInstallAndBadResourceIds) {
    offer("0.3.0", kPackage);
    auto p = plugin();
    const auto rid = check_ok(*p)["rid"].get<std::uint32_t>();

    // install before download is refused.
    Reply r = call(*p, "install", {{"rid", rid}});
    EXPECT_EQ(r.kind, Reply::Kind::Refused);
    EXPECT_EQ(r.body, "this update has not been downloaded yet");

    r = call(*p, "download", {{"rid", rid}});
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(read_file(installed), "the installed program 0.2.2");  // downloading installs nothing
    r = call(*p, "install", {{"rid", rid}});
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(read_file(installed), kPackage);

    // An unknown id and a negative one are both refused, and the body quotes the id as given.
    for (const json::Ordered& args : {json::Ordered{{"rid", 9999}}, json::Ordered{{"rid", -1}}}) {
        r = call(*p, "download_and_install", args);
        EXPECT_EQ(r.kind, Reply::Kind::Refused);
        EXPECT_EQ(r.body, "resource id " + args["rid"].dump() + " is invalid");
    }
    // No rid at all fails argument parsing.
    r = call(*p, "download_and_install");
    EXPECT_EQ(r.kind, Reply::Kind::Refused);
    EXPECT_NE(r.body.find("missing field `rid`"), std::string::npos) << r.body;
}

// ---- the development channel --------------------------------------------------------------

#ifdef QUILLORA_HAS_DEVSERVICE
// A default build checks the development service and trusts the key the build made: the service
// offers the build's own program, signed with it, as the next version.
TEST(DevUpdateChannelTest, OffersTheBuildsSignedProgram) {
    // The settings a default build makes from its own manifest.
    platform::UpdaterSettings settings = app::updater_settings(app::build_manifest());
    const std::string built_in = "http://127.0.0.1:5504";
    ASSERT_EQ(settings.endpoints.size(), 2u);
    // An endpoint outside the built-in development address means another channel, so the test is
    // skipped.
    for (const auto& e : settings.endpoints)
        if (!e.starts_with(built_in + "/update/")) GTEST_SKIP() << "this build has another update channel: " << e;
    testing_support::DevService service;
    // Both endpoints are pointed at a service started for this test, replacing the built-in base
    // address.
    for (auto& e : settings.endpoints) e.replace(0, built_in.size(), service.url());
    TempDir dir;
    settings.install_path = dir.path() / "quillora";
    write_file(settings.install_path, "the installed program");

    testing_support::RecordingSink sink;
    platform::ResourceTable resources;
    auto plugin = platform::make_updater_plugin(settings, resources, sink);
    // This call waits for a reply with no time limit.
    auto call = [&](const std::string& command, const json::Ordered& args) {
        std::promise<Reply> promise;
        auto future = promise.get_future();
        plugin->handle(command, json::Node::from_json(args), platform::Caller{"main"},
                       [&promise](Reply r) { promise.set_value(std::move(r)); });
        return future.get();
    };
    // Each endpoint is tried alone with a plugin of its own. The lambda captures plugin by
    // reference, so it calls the plugin made in this round.
    for (const std::string& only : {settings.endpoints[0], settings.endpoints[1]}) {
        platform::UpdaterSettings one = settings;
        one.endpoints = {only};
        plugin = platform::make_updater_plugin(one, resources, sink);
        const Reply checked = call("check", json::Ordered::object());
        ASSERT_EQ(checked.kind, Reply::Kind::Ok) << checked.body;
        const json::Ordered update = json::Ordered::parse(checked.body);
        ASSERT_TRUE(update.is_object()) << only;
        EXPECT_EQ(update["version"], testing_support::dev_update_version);
        const Reply installed = call("download_and_install", {{"rid", update["rid"]}});
        ASSERT_EQ(installed.kind, Reply::Kind::Ok) << installed.body;
    }
    // After both installs, the program holds the service's package bytes.
    EXPECT_EQ(read_file(settings.install_path),
              read_file(std::filesystem::path(testing_support::dev_update_dir) / "package"));
}
#endif

}  // namespace
