// An IPC request as a page sends it, {"cmd": NAME, "args": {...}}, read by the hosts' own reader
// and routed through the real router and the real command table, whose bodies are replaced by
// a stand-in so that only the argument reading runs (no database, files or network).
//
// Checks: every request is answered exactly once, a request that names no command, or carries
// the wrong key, never reaches a body, and every answer becomes a reply text the page can read.

#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.hpp"
#include "fuzz_support.hpp"
#include "core/text.hpp"
#include "platform/ipc_message.hpp"
#include "platform/ipc_router.hpp"
#include "platform/permissions.hpp"

using namespace quillora;
using commands::Reply;
using fuzzing::check;

namespace {

const std::string kKey = "fuzz-invoke-key-0123";

// A plugin under an area the access list grants, which answers every command it is given.
class EchoPlugin final : public platform::Plugin {
public:
    std::string_view name() const override { return "app"; }
    void handle(std::string_view, const json::Node&, const platform::Caller&,
                const commands::Resolver& resolver) override {
        resolver(Reply::ok(nullptr));
    }
};

class NoEvents final : public commands::EventSink {
public:
    void emit(std::string_view, const json::Ordered&) override {}
};

struct Harness {
    NoEvents events;
    commands::AppContext app{commands::Environment{}, events};
    std::unique_ptr<commands::Dispatcher> dispatcher;
    os::InvokeKey key{kKey};
    platform::PluginRegistry plugins;
    platform::WindowPermissions acl;
    std::unique_ptr<platform::IpcRouter> router;
    int bodies_run = 0;

    Harness() {
        std::vector<commands::CommandRow> rows = commands::all_commands();
        for (commands::CommandRow& row : rows) {
            // Synchronous and stateless, so that one input runs to its end on this thread.
            row.mode = commands::RunMode::Sync;
            row.uses_state = false;
            row.body = [this](commands::CommandContext&, const commands::Args&) -> commands::CommandResult {
                ++bodies_run;
                return json::Ordered(nullptr);
            };
        }
        dispatcher = std::make_unique<commands::Dispatcher>(std::move(rows), app);
        plugins.add(std::make_unique<EchoPlugin>());
        router = std::make_unique<platform::IpcRouter>(key, *dispatcher, plugins, acl);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    // The first byte picks the window and whether the request carries the key.
    if (size < 1) return 0;
    const bool with_key = (data[0] & 1) != 0;
    const std::string window = (data[0] & 2) ? "desktop-lyrics" : "main";
    const std::string_view text = fuzzing::as_text(data + 1, size - 1);

    auto read = platform::read_ipc_request(text, platform::KeyPlace::Elsewhere);
    if (const Reply* refused = std::get_if<Reply>(&read)) {
        check(refused->kind == Reply::Kind::Refused, "an unreadable request was not refused", std::string(text));
        return 0;
    }
    platform::IpcRequest ipc = std::move(std::get<platform::IpcRequest>(read));
    ipc.window = window;
    ipc.key = with_key ? kKey : "not-the-key";
    ipc.own_origin = true;

    const bool own_command = h.dispatcher->find(ipc.command) != nullptr;
    const std::string command = ipc.command;
    const int before = h.bodies_run;
    int answers = 0;
    std::optional<Reply> reply;
    h.router->handle(std::move(ipc), [&](Reply r) {
        ++answers;
        reply = std::move(r);
    });
    check(answers == 1, "request not answered exactly once", command);
    const bool ran = h.bodies_run != before;
    if (!with_key) {
        check(reply->kind == Reply::Kind::Forbidden, "request without the key was not refused", command);
        check(!ran, "request without the key reached a body", command);
    }
    if (!own_command) check(!ran, "a name outside the table reached a body", command);
    if (ran) check(reply->kind == Reply::Kind::Ok, "a body ran but the answer is not its value", command);
    if (reply->kind == Reply::Kind::Refused && own_command)
        check(!ran, "a refused argument still ran the body", command);
    const platform::IpcAnswer answer = platform::map_reply(*reply);
    check(text::is_valid_utf8(answer.body()), "an answer is not valid UTF-8", command);
    try {
        (void)json::parse(platform::reply_envelope(*reply));
    } catch (const json::Error&) {
        check(false, "a reply text does not read as JSON", command);
    }
    return 0;
}
