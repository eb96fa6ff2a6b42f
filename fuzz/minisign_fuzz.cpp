// minisign public keys, signature files and the verification of a package. The first byte of
// the input picks what the rest is:
//   'S'  a signature file's text, a NUL byte, the package: checked against kPublicKey, whose
//        secret key signed the packages of kSigned (the seeds) and nothing else; it is gone.
//   'M'  a flag byte (1: "ED", 2: the file as Base64, 4: CRLF lines), a trusted comment, NUL,
//        a package, NUL, then edits of 3 bytes each (position, little-endian u16, and a byte
//        to XOR in) to the file and package: the target signs the package with a key pair it
//        made at start, applies the edits, and verifies.
//   else a key, NUL, a signature file, NUL, a package, each any text.
//
// Checks: only PluginError leaves the verification; no package verifies that its key did not
// sign, with the trusted comment it was signed with; and an unedited signature of the target's
// own key always verifies.

#include <array>
#include <string>

#include "fuzz_support.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"
#include "update_sign/signer.hpp"

using namespace quillora;
using fuzzing::check;

namespace {

constexpr std::string_view kPublicKey = "RWQ/uIYaItvLMFcBsoxjgP5WN38bXFPkmJL1gkwHAJSlBSR0fvxH0s9+";

struct Signed {
    std::string_view package;
    std::string_view trusted_comment;
};

// Everything the secret key of kPublicKey ever signed (each "ED" and "Ed").
constexpr std::array<Signed, 3> kSigned = {{
    {std::string_view("\177ELF quillora 0.3.0 package\0\1\2\0", 31), "timestamp:1764400000\tfile:quillora"},
    {"", ""},
    {"x", std::string_view("caf\xc3\xa9 \x01\x7f\xff\xfe tab\t\xe2\x80\xae end", 22)},
}};

// Takes the text up to the next NUL (or the end) off the front of `rest`.
std::string_view take_part(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    return part;
}

void check_was_signed(std::string_view package, const std::string& comment) {
    for (const Signed& s : kSigned)
        if (s.package == package && s.trusted_comment == comment) return;
    fuzzing::broken("a package the key never signed verified, trusted comment:", comment);
}

void fixed_key(std::string_view rest) {
    const std::string_view signature = take_part(rest);
    try {
        check_was_signed(rest, platform::verify_minisign(rest, signature, kPublicKey));
    } catch (const platform::PluginError&) {}
}

void any_text(std::string_view rest) {
    const std::string_view key = take_part(rest);
    const std::string_view signature = take_part(rest);
    try {
        // Nobody holds a secret key for a key made up here, and kPublicKey's signed only kSigned.
        check_was_signed(rest, platform::verify_minisign(rest, signature, key));
    } catch (const platform::PluginError&) {}
}

void edited(std::string_view rest) {
    static const tools::SigningKey key = tools::SigningKey::generate();
    static const std::string pubkey = key.public_key_base64();
    if (rest.empty()) return;
    const unsigned flags = static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(1);
    const std::string comment(take_part(rest));
    const std::string package(take_part(rest));

    std::string file = tools::minisign_sign(key, package, (flags & 1) != 0, comment);
    if (flags & 4) {
        std::string crlf;
        for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        file = std::move(crlf);
    }
    if (flags & 2) file = tools::base64(file);

    std::string bytes = file + package;
    bool changed = false;
    for (; rest.size() >= 3; rest.remove_prefix(3)) {
        const auto at =
            static_cast<std::size_t>(static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1]) << 8);
        if (bytes.empty() || rest[2] == 0) continue;
        char& byte = bytes[at % bytes.size()];
        byte = static_cast<char>(byte ^ rest[2]);
        changed = true;
    }
    const std::string_view edited_file = std::string_view(bytes).substr(0, file.size());
    const std::string_view edited_package = std::string_view(bytes).substr(file.size());

    // A comment holding a line feed breaks the file's lines, and one ending in CR loses it
    // to the line end unless the lines end in CRLF.
    const bool well_formed = comment.find('\n') == std::string::npos && ((flags & 4) || !comment.ends_with('\r'));
    try {
        const std::string got = platform::verify_minisign(edited_package, edited_file, pubkey);
        check(edited_package == package, "an edited package verified");
        check(got == comment, "another trusted comment verified", got);
    } catch (const platform::PluginError& e) {
        check(changed || !well_formed, "an unedited signature was refused:", e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzzing::as_text(data, size);
    if (text.empty()) return 0;
    const char mode = text[0];
    text.remove_prefix(1);
    if (mode == 'S') fixed_key(text);
    else if (mode == 'M') edited(text);
    else any_text(text);
    return 0;
}
