/*
 * Holds the IPC logic shared by both hosts. read_ipc_request parses a JSON text into an IpcRequest
 * or a refusal; map_reply turns a command's Reply into an outcome, an HTTP status and a body; and
 * reply_envelope wraps that outcome as the desktop's reply text. Only json::Error is caught while
 * reading, and the key is taken from the message only with KeyPlace::InMessage.
 */
#include "platform/ipc_message.hpp"

#include "core/text.hpp"

namespace quillora::platform {

using commands::Reply;

std::variant<IpcRequest, Reply> read_ipc_request(std::string_view text, KeyPlace key) {
    IpcRequest request;
    try {
        json::Node body = json::parse(text);
        const json::Node* cmd = body.is_object() ? body.find("cmd") : nullptr;
        // A body that is not an object, or a "cmd" that is missing or not a string, becomes a
        // refusal with this text.
        if (!cmd || cmd->kind != json::Node::Kind::String) throw json::Error("the request needs a text \"cmd\"");
        request.command = cmd->text;
        if (key == KeyPlace::InMessage) {
            // A "key" that is not a string is ignored, leaving request.key at its default.
            if (const json::Node* k = body.find("key"); k && k->kind == json::Node::Kind::String) request.key = k->text;
        }
        // Absent or null args become an empty object; any other value, including one that is not
        // an object, is kept as it is.
        if (const json::Node* args = body.find("args"); args && !args->is_null()) request.args = *args;
        else request.args.kind = json::Node::Kind::Object;
    } catch (const json::Error& e) {
        return Reply::refused(std::string("invalid IPC request: ") + e.what());
    }
    return request;
}

IpcAnswer map_reply(const Reply& reply) {
    using Outcome = IpcAnswer::Outcome;
    // Plain texts may repeat what a request sent; the answer stays valid UTF-8 all the same.
    auto refused = [&reply](int status) {
        return IpcAnswer{Outcome::Refused, status, false, {}, text::utf8_lossy(reply.body)};
    };
    switch (reply.kind) {
    case Reply::Kind::Ok:
        // An Ok reply with an empty body gives the JSON null; otherwise value views reply.body, so
        // the answer is valid only while the reply lives.
        return {
            Outcome::Ok, 200, true, reply.body.empty() ? std::string_view("null") : std::string_view(reply.body), {}};
    case Reply::Kind::Error: return {Outcome::Error, 400, true, reply.body, {}};
    case Reply::Kind::Refused: return refused(400);
    case Reply::Kind::NotFound: return refused(404);
    case Reply::Kind::Forbidden: return refused(403);
    }
    // Reached only for a kind value outside the listed enumerators.
    return {Outcome::Refused, 500, false, {}, "unknown reply"};
}

std::string reply_envelope(Reply reply) {
    IpcAnswer answer = map_reply(reply);
    if (answer.outcome == IpcAnswer::Outcome::Refused) {
        json::Ordered out = json::Ordered::object();
        // The refusal's plain text goes through the JSON writer, so it is quoted and escaped,
        // unlike the ok and error bodies, which are already JSON.
        out["status"] = "refused";
        out["value"] = std::move(answer.refusal);
        return json::dump(out);
    }
    const std::string_view head =
        answer.outcome == IpcAnswer::Outcome::Ok ? R"({"status":"ok","value":)" : R"({"status":"error","value":)";
    // The reply's own body is moved and wrapped in place: "[1,2]" becomes
    // {"status":"ok","value":[1,2]}, and an empty Ok body becomes null.
    std::string out = reply.body.empty() ? std::string(answer.value) : std::move(reply.body);
    out.insert(0, head);
    out.push_back('}');
    return out;
}

}  // namespace quillora::platform
