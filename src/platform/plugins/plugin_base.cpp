/*
 * Reads a command's arguments by key and runs commands out of a table. Each PluginArgs read goes
 * through find, which notes the dotted key in the caller's ArgKeys set when one is given; a
 * missing or mistyped value throws a PluginError through fail. add wraps synchronous bodies into
 * the same answer-through-done form that add_async stores. run looks the command up, builds the
 * top-level PluginArgs, and turns a thrown exception into a refusal, answering at most once.
 */
#include "platform/plugins/plugin_base.hpp"

#include <atomic>
#include <memory>

namespace quillora::platform {

using commands::Reply;

namespace {
json::Node empty_object() {
    json::Node n;
    n.kind = json::Node::Kind::Object;
    return n;
}
// A function-local static, because PluginArgs holds a reference to its node: a temporary empty
// object would dangle.
const json::Node& shared_empty_object() {
    static const json::Node empty = empty_object();
    return empty;
}
}  // namespace

// The key is noted before any check, so it is recorded even when it is missing. Arguments that are
// not an object read as missing under every key, and a null value counts as missing.
const json::Node* PluginArgs::find(std::string_view key) const {
    if (m_read) m_read->insert(m_prefix + std::string(key));
    if (!m_args.is_object()) return nullptr;
    const json::Node* v = nullptr;
    try {
        v = m_args.find(key);
    } catch (const json::Error& e) {
        fail(key, e.what());
    }
    return v && !v->is_null() ? v : nullptr;
}

// E.g. "invalid args `url` for command `plugin:opener|open_url`: missing field `url`".
void PluginArgs::fail(std::string_view key, const std::string& why) const {
    throw PluginError("invalid args `" + std::string(key) + "` for command `" + m_key + "`: " + why);
}

std::string PluginArgs::text(std::string_view key) const {
    const json::Node* v = find(key);
    if (!v) fail(key, "missing field `" + std::string(key) + "`");
    if (v->kind != json::Node::Kind::String) fail(key, "invalid type: " + json::describe(*v) + ", expected a string");
    return v->text;
}

// The key is looked up twice, but ArgKeys is a set, so it is noted once. A present value of
// another type still refuses the command.
std::optional<std::string> PluginArgs::optional_text(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return text(key);
}

std::int64_t PluginArgs::integer(std::string_view key) const {
    const json::Node* v = find(key);
    if (!v) fail(key, "missing field `" + std::string(key) + "`");
    if (v->kind != json::Node::Kind::Integer)
        fail(key, "invalid type: " + json::describe(*v) + ", expected an integer");
    return v->integer;
}

std::optional<std::int64_t> PluginArgs::optional_integer(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return integer(key);
}

bool PluginArgs::flag(std::string_view key, bool fallback) const {
    const json::Node* v = find(key);
    if (!v) return fallback;
    if (v->kind != json::Node::Kind::Bool) fail(key, "invalid type: " + json::describe(*v) + ", expected a boolean");
    return v->boolean;
}

// The prefix is built even for a missing object, so reads inside it still note "options.title".
// They run against the shared empty object, where every key is missing and the defaults apply.
PluginArgs PluginArgs::object(std::string_view key) const {
    const json::Node* v = find(key);
    const std::string prefix = m_prefix + std::string(key) + ".";
    if (!v) return {shared_empty_object(), m_key, m_read, prefix};
    if (!v->is_object()) fail(key, "invalid type: " + json::describe(*v) + ", expected a map");
    return {*v, m_key, m_read, prefix};
}

PluginArgs PluginArgs::item(std::string_view key, const json::Node& item) const {
    return {item, m_key, m_read, m_prefix + std::string(key) + "."};
}

// operator[] replaces any earlier command of the same name, here and in add_async.
void TablePlugin::add(std::string command, SyncBody body) {
    m_commands[std::move(command)] = [body = std::move(body)](const PluginArgs& args, const Caller& caller,
                                                              const std::function<void(Reply)>& done) {
        done(Reply::ok(body(args, caller)));
    };
}

void TablePlugin::add_async(std::string command, AsyncBody body) { m_commands[std::move(command)] = std::move(body); }

void TablePlugin::handle(std::string_view command, const json::Node& args, const Caller& caller,
                         const commands::Resolver& resolver) {
    run(command, args, caller, resolver, nullptr);
}

void TablePlugin::handle_noting_reads(std::string_view command, const json::Node& args, const Caller& caller,
                                      const commands::Resolver& resolver, ArgKeys& read) {
    run(command, args, caller, resolver, &read);
}

void TablePlugin::run(std::string_view command, const json::Node& args, const Caller& caller,
                      const commands::Resolver& resolver, ArgKeys* read) {
    const std::string key = "plugin:" + m_name + "|" + std::string(command);
    auto it = m_commands.find(command);
    if (it == m_commands.end()) {
        resolver({Reply::Kind::NotFound, "Command " + key + " not found"});
        return;
    }
    // A body that fails after it has answered must not answer a second time.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared, so a done copied into a later callback still sees it after run returns;
    // exchange lets only the first answer through.
    auto done = [answered, resolver](Reply reply) {
        if (!answered->exchange(true)) resolver(std::move(reply));
    };
    try {
        it->second(PluginArgs(args, key, read, ""), caller, done);
    } catch (const std::exception& e) {
        // If the body already answered before throwing, done drops this refusal.
        done(Reply::refused(e.what()));
    }
}

}  // namespace quillora::platform
