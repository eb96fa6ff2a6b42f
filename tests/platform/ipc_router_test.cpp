/*
 * Drives the IPC router through a table of calls to pin the order of its checks: the invoke key,
 * then the origin, then the ACL for plugin commands, then lookup and dispatch.
 */
#include <gtest/gtest.h>

#include "platform/ipc_router.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;

namespace {
// Allows exactly one pair, the main window asking for the app plugin's version.
class OnlyVersion final : public platform::AccessList {
public:
    bool allows(std::string_view window, std::string_view key) const override {
        return window == "main" && key == "plugin:app|version";
    }
};

class AppPlugin final : public platform::Plugin {
public:
    std::string_view name() const override { return "app"; }
    // Answers "version" with a value and refuses every other command.
    void handle(std::string_view command, const json::Node&, const platform::Caller&,
                const commands::Resolver& resolver) override {
        if (command == "version") resolver(Reply::ok("0.2.2"));
        else resolver(Reply::refused("unknown"));
    }
};
}  // namespace

TEST(IpcRouter, KeyOriginAclAndNames) {
    testing_support::TestApp t;
    os::InvokeKey key("0123456789abcdefghij");
    platform::PluginRegistry plugins;
    plugins.add(std::make_unique<AppPlugin>());
    OnlyVersion acl;
    platform::IpcRouter router(key, t.dispatcher, plugins, acl);

    struct Case {
        std::string window, command, key;
        bool own_origin;
        Reply::Kind kind;
        std::string body;
    };
    const std::string k = key.text();
    for (const Case& c : {
             // The wrong key has the same length as the real one, so it is refused for its
             // content; a bad key or a foreign origin gives Forbidden before the command is even
             // looked at.
             Case{"main", "greet", "wrong-key-wrong-key!", true, Reply::Kind::Forbidden, ""},
             Case{"main", "greet", k, false, Reply::Kind::Forbidden, ""},
             Case{"main", "nope", k, true, Reply::Kind::NotFound, "Command nope not found"},
             Case{"main", "plugin:app|version", k, true, Reply::Kind::Ok, "\"0.2.2\""},
             Case{"desktop-lyrics", "plugin:app|version", k, true, Reply::Kind::Refused,
                  "Command plugin:app|version not allowed by ACL"},
             Case{"main", "plugin:window|show", k, true, Reply::Kind::Refused,
                  "Command plugin:window|show not allowed by ACL"},
             Case{"desktop-lyrics", "get_system_info", k, true, Reply::Kind::Ok, ""},
         }) {
        std::optional<Reply> reply;
        json::Node args;
        args.kind = json::Node::Kind::Object;
        // The reply is only checked after handle returns, so each of these cases must call the
        // resolver before it returns.
        router.handle({c.window, c.command, args, c.key, c.own_origin}, [&](Reply r) { reply = std::move(r); });
        ASSERT_TRUE(reply) << c.command;
        EXPECT_EQ(reply->kind, c.kind) << c.command << " " << reply->body;
        if (!c.body.empty()) {
            EXPECT_EQ(reply->body, c.body);
        }
    }
}
