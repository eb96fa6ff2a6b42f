#pragma once
// The IPC core both hosts share: a request's text read into an IpcRequest, and an answer mapped
// once to what the page receives, whether it travels as an HTTP answer (the browser host) or as a
// script-message reply (the desktop). The hosts only carry the bytes.
//
// A request is the JSON text {"cmd": NAME, "args": {...}}; "args" absent or null means no
// arguments. The desktop's messages carry the invoke key in the text as "key"; the browser host
// takes it from a header.

#include <string>
#include <string_view>
#include <variant>

#include "commands/dispatcher.hpp"
#include "platform/ipc_router.hpp"

namespace quillora::platform {

enum class KeyPlace { InMessage, Elsewhere };

/// Reads a request's text into the command and its arguments, and with KeyPlace::InMessage also
/// the key. The window, the origin (and otherwise the key) are the host's to fill in. A text that
/// does not read gives the refusal to answer with.
[[nodiscard]] std::variant<IpcRequest, commands::Reply> read_ipc_request(std::string_view text, KeyPlace key);

/// An answer as every host delivers it. It views the reply it was made from (a large answer is
/// not copied here), so it must not outlive that reply.
struct IpcAnswer {
    enum class Outcome { Ok, Error, Refused };
    Outcome outcome;
    int http_status;         ///< 200 ok; 400 an own command's error or a refusal; 403; 404 no such command
    bool json;               ///< the body is JSON (the value, or the ErrorPayload); otherwise plain text
    std::string_view value;  ///< Ok ("null" for none) and Error: the reply's JSON text
    std::string refusal;     ///< Refused: the reply's text, made valid UTF-8

    [[nodiscard]] std::string_view body() const noexcept {
        return outcome == Outcome::Refused ? std::string_view(refusal) : value;
    }
};
[[nodiscard]] IpcAnswer map_reply(const commands::Reply& reply);

/// The desktop's reply text: {"status": "ok" | "error" | "refused", "value": ...}, where the
/// value of a refusal is its text. The reply's JSON text becomes the envelope in place, so a large
/// answer is not copied once more.
[[nodiscard]] std::string reply_envelope(commands::Reply reply);

}  // namespace quillora::platform
