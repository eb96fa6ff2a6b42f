/*
 * Tests the platform plugins: which URLs the opener may open, how store files are read and
 * located, and every plugin registered on a test application and driven through its router.
 * PluginHarness builds an Application over a temporary data folder, a recording event sink and one
 * NullBackends fake that records side-effecting backend calls. Its call() routes one command from
 * a named window and returns the single reply. Contract tests check plugin_calls against the
 * plugin tables and the grants, then give each command sample arguments and compare the keys it
 * reads with the keys described. The remaining tests cover the store's file format, refused paths
 * and damaged files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

#include "app/plugin_assembly.hpp"
#include "os/logging.hpp"
#include "platform/page_events.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugin_calls.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/plugins/updater.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;

namespace {

// ---- opener scope ------------------------------------------------------------------------------

struct ScopeCase {
    // Passed to url_in_opener_scope exactly as written, leading spaces and control characters
    // included.
    const char* url;
    bool allowed;
};

class OpenerScopeTest : public testing::TestWithParam<ScopeCase> {};

// The URL is streamed on failure so that a failing row names itself.
TEST_P(OpenerScopeTest, MatchesTheFourPatterns) {
    EXPECT_EQ(platform::url_in_opener_scope(GetParam().url), GetParam().allowed) << GetParam().url;
}

// The allowed rows show the accepted forms: http and https with a host (scheme case ignored),
// mailto: and tel:. A scheme with no host, a missing //, a space or newline anywhere, another
// scheme, a bare path or option, and text that only contains a scheme later are all expected to be
// refused.
INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerScopeTest,
    testing::Values(ScopeCase{"https://example.com/about", true}, ScopeCase{"http://example.com", true},
                    ScopeCase{"HTTPS://example.com", true}, ScopeCase{"mailto:ada@example.com", true},
                    ScopeCase{"tel:+123456", true}, ScopeCase{"mailto:", true}, ScopeCase{"https://", false},
                    ScopeCase{"file:///etc/passwd", false}, ScopeCase{"quillora://localhost/index.html", false},
                    ScopeCase{"javascript:alert(1)", false}, ScopeCase{"ftp://example.com", false},
                    ScopeCase{"https:example.com", false}, ScopeCase{"https://example.com/a b", false},
                    ScopeCase{"https://example.com/\n", false}, ScopeCase{"/usr/bin/xterm", false},
                    ScopeCase{"--help", false}, ScopeCase{"", false}, ScopeCase{" https://example.com", false},
                    ScopeCase{"xhttps://example.com", false}));

// ---- store files -------------------------------------------------------------------------------

struct StoreFileCase {
    // Becomes the generated test name's suffix through the name generator, so it must be a valid
    // identifier part and unique among the rows.
    const char* name;
    std::optional<std::string> content;  ///< none: no file
    std::optional<std::string> loaded;   ///< compact JSON, none: an error
};

class StoreFileTest : public testing::TestWithParam<StoreFileCase> {};

// The file is written only when the row has content, so the missing row reads a path with no file
// behind it.
TEST_P(StoreFileTest, ReadsTheFile) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "settings.json";
    if (GetParam().content) std::ofstream(file) << *GetParam().content;
    if (GetParam().loaded) {
        // dump() gives compact JSON. The values row expects b before a, as in the file, so the
        // reader keeps the file's key order.
        EXPECT_EQ(platform::read_store_file(file).dump(), *GetParam().loaded);
    } else {
        EXPECT_THROW((void)platform::read_store_file(file), platform::PluginError);
    }
}

// A missing file reads as an empty object. An empty file, non-JSON text, a truncated document, or
// any top-level value other than an object must throw PluginError.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreFileTest,
    testing::Values(StoreFileCase{"missing", std::nullopt, "{}"}, StoreFileCase{"empty_object", "{}", "{}"},
                    StoreFileCase{"values", "{\n  \"b\": [1, 2],\n  \"a\": true\n}", R"({"b":[1,2],"a":true})"},
                    StoreFileCase{"empty_file", "", std::nullopt},
                    StoreFileCase{"not_json", "agreement=1", std::nullopt},
                    StoreFileCase{"truncated", "{\"a\": ", std::nullopt}, StoreFileCase{"array", "[1]", std::nullopt},
                    StoreFileCase{"text", "\"x\"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StorePathCase {
    const char* path;
    bool allowed;
};

class StorePathTest : public testing::TestWithParam<StorePathCase> {};

// An allowed path must come back as exactly the data folder joined with the path, not normalised.
// An empty path, an absolute path, and any path whose .. steps climb above the data folder, even
// after first descending, must throw.
TEST_P(StorePathTest, StaysInTheDataFolder) {
    if (GetParam().allowed) {
        EXPECT_EQ(platform::store_file_path("/data", GetParam().path),
                  std::filesystem::path("/data") / GetParam().path);
    } else {
        EXPECT_THROW((void)platform::store_file_path("/data", GetParam().path), platform::PluginError);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StorePathTest,
                         testing::Values(StorePathCase{"settings.json", true},
                                         StorePathCase{"sub/play-history.json", true}, StorePathCase{"", false},
                                         StorePathCase{"/etc/passwd", false}, StorePathCase{"../x.json", false},
                                         StorePathCase{"a/../../x.json", false}));

// ---- the plugins through the router ------------------------------------------------------------

class NullBackends final : public platform::WindowBackend,
                           public platform::DialogBackend,
                           public platform::NotificationBackend,
                           public platform::ShortcutBackend,
                           public platform::OpenerBackend,
                           public platform::ProcessBackend {
public:
    // Only calls with a visible effect (minimize, close, notify, shortcut register and unregister,
    // open_url, exit) are appended to calls. The other members answer fixed values: the window is
    // visible, focused, and neither maximized nor minimized.
    void minimize(const std::string&) override { calls.push_back("minimize"); }
    void maximize(const std::string&) override {}
    void toggle_maximize(const std::string&) override {}
    bool is_maximized(const std::string&) override { return false; }
    bool is_minimized(const std::string&) override { return false; }
    bool is_visible(const std::string&) override { return true; }
    bool is_focused(const std::string&) override { return true; }
    void start_dragging(const std::string&) override {}
    void request_close(const std::string& label) override { calls.push_back("close " + label); }
    void hide(const std::string&) override {}
    void show(const std::string&) override {}
    void set_always_on_top(const std::string&, bool) override {}
    // A fixed size and a scale of 1, so any size the window plugin reports can be compared
    // exactly.
    Size inner_size(const std::string&) override { return {1330, 830}; }
    double scale_factor(const std::string&) override { return 1; }
    // Answers at once with two paths whatever the options. Whether the page gets the list or one
    // path is the dialog plugin's choice, as the directory case in AnswerTheirCommands shows.
    void open(const platform::FileDialogOptions&, std::function<void(std::vector<std::string>)> done) override {
        done({"/music/a.mp3", "/music/b.mp3"});
    }
    void save(const platform::FileDialogOptions&, std::function<void(std::optional<std::string>)> done) override {
        // Answers as a cancelled dialog would, so save replies null.
        done(std::nullopt);
    }
    // Always confirms the message dialog.
    void message(const platform::MessageDialogOptions&, std::function<void(bool)> done) override { done(true); }
    void notify(const std::string& title, const std::string&, const std::string&) override {
        calls.push_back("notify " + title);
    }
    // Keeps only the latest handler so a test can fire a press later through pressed. Registration
    // always succeeds here, so a refused duplicate must come from the plugin itself.
    bool register_shortcut(const std::string& s, std::function<void(const std::string&)> fn) override {
        pressed = std::move(fn);
        calls.push_back("register " + s);
        return true;
    }
    void unregister_shortcut(const std::string& s) override { calls.push_back("unregister " + s); }
    void open_url(const std::string& url) override { calls.push_back("open " + url); }
    void reveal(const std::string&) override {}
    void exit(int code) override { calls.push_back("exit " + std::to_string(code)); }
    void restart() override {}

    // The order of side-effecting calls, compared whole at the end of AnswerTheirCommands.
    std::vector<std::string> calls;
    // Empty until register_shortcut runs.
    std::function<void(const std::string&)> pressed;
};

// Members are built in declaration order, so sink, dir, acl, fake and backends exist before
// application is constructed from them. env() captures this, so the harness must outlive the
// environment's data_dir callback.
struct PluginHarness {
    testing_support::RecordingSink sink;
    testing_support::TempDir dir;
    platform::WindowPermissions acl;
    NullBackends fake;
    // The one fake fills all six backend roles.
    platform::Backends backends{fake, fake, fake, fake, fake, fake};
    app::Application application;

    // call() sends this same key with every request. Both constructors register every plugin, and
    // this one lets register_plugins choose the updater settings.
    PluginHarness() : application(env(), os::InvokeKey("0123456789abcdefghij"), app::build_manifest(), acl, sink) {
        app::register_plugins(application, backends);
    }
    // Used where the updater's settings must be controlled, such as the empty settings in the
    // described-arguments test.
    explicit PluginHarness(platform::UpdaterSettings updater)
        : application(env(), os::InvokeKey("0123456789abcdefghij"), app::build_manifest(), acl, sink) {
        app::register_plugins(application, backends, std::move(updater));
    }
    // Only data_dir is set, and it reports the temporary folder, so store files land in dir.
    commands::Environment env() {
        commands::Environment e;
        e.data_dir = [this] { return std::optional<std::filesystem::path>(dir.path()); };
        return e;
    }
    // The reply arrives through a callback. The EXPECT holds only if the router answers before
    // handle returns. A missing answer becomes a Forbidden reply so that the caller's comparisons
    // still run.
    Reply call(const std::string& command, const json::Ordered& args, const std::string& window = "main") {
        std::optional<Reply> reply;
        application.router().handle({window, command, json::Node::from_json(args), "0123456789abcdefghij", true},
                                    [&](Reply r) { reply = std::move(r); });
        EXPECT_TRUE(reply) << command;
        return reply.value_or(Reply{Reply::Kind::Forbidden, "no answer"});
    }
    // Reads a file in the data folder whole; a missing file gives an empty string.
    std::string file(const char* name) const {
        std::ifstream in(dir.path() / name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(Plugins, RegisteredInOrder) {
    PluginHarness h;
    const std::vector<std::string_view> expected = {"opener",       "store",           "log",    "updater", "process",
                                                    "notification", "global-shortcut", "dialog", "app",     "window",
                                                    "event",        "resources"};
    // The expected list fixes both the set of plugins and their order, twelve in all.
    EXPECT_EQ(h.application.plugins().names(), expected);
}

// The page's contract types these calls; a row naming a command its plugin does not have, or one
// that no window may call, would type a call the host refuses.
TEST(Plugins, EveryCallDescribedForThePageIsAGrantedCommandOfItsPlugin) {
    PluginHarness h;
    // A call counts as granted when some resolved grant for its plugin and command covers the main
    // window or the desktop-lyrics window.
    const auto grants = platform::resolved_grants();
    // Keeps the loop from passing with nothing in it.
    ASSERT_FALSE(platform::plugin_calls().empty());
    for (const auto& call : platform::plugin_calls()) {
        const std::string key = "plugin:" + std::string(call.plugin) + "|" + std::string(call.command);
        // Only a TablePlugin can answer has(). Any other plugin fails this ASSERT, which ends the
        // test.
        const auto* plugin = dynamic_cast<const platform::TablePlugin*>(h.application.plugins().find(call.plugin));
        ASSERT_NE(plugin, nullptr) << key;
        EXPECT_TRUE(plugin->has(call.command)) << key;
        EXPECT_TRUE(std::any_of(grants.begin(), grants.end(), [&](const platform::Grant& g) {
            return g.area == call.plugin && g.command == call.command && (g.main || g.desktop_lyrics);
        })) << key;
        // Also checks that no described call lists the same argument key twice.
        std::vector<std::string_view> keys;
        for (const auto& arg : call.args) {
            EXPECT_EQ(std::count(keys.begin(), keys.end(), arg.key), 0) << key << ": " << arg.key << " twice";
            keys.push_back(arg.key);
        }
    }
}

// ---- the page's description of each call against the body that reads it ----------------------

// The record a described type holds, itself or as the items of a list.
const json::RecordInfo* record_in(const json::TypeText& type) {
    // One trailing [] is dropped so that a list type finds its item's record. The match is by read
    // name among the records the type text carries; no match gives null.
    std::string_view name = type.text;
    if (name.ends_with("[]")) name.remove_suffix(2);
    for (const json::RecordInfo* record : type.records)
        if (record->read_name() == name) return record;
    return nullptr;
}

// A value of a described type, every record in it with all the keys its reader takes, so that a
// body given it has every described key to read.
json::Ordered sample_of(const json::TypeText& type) {
    // Example: for the type text "string | null", the part before " | " is sampled, giving "a";
    // for "number[]", a one-item array holding 0.
    const std::string& text = type.text;
    if (const json::RecordInfo* record = record_in(type)) {
        json::Ordered object = json::Ordered::object();
        // Only the fields the reader takes are filled, the same fields described_keys collects.
        for (const json::FieldInfo& f : record->fields)
            if (f.read) object[std::string(f.key)] = sample_of(f.type);
        return text.ends_with("[]") ? json::Ordered::array({object}) : object;
    }
    // A list of a non-record type samples one item of its element type. That TypeText carries no
    // records, because lists of records are handled above.
    if (text.ends_with("[]")) return json::Ordered::array({sample_of({text.substr(0, text.size() - 2), {}})});
    // Only the first alternative of a union is sampled.
    if (const auto bar = text.find(" | "); bar != std::string::npos) return sample_of({text.substr(0, bar), {}});
    // "unknown" gets a string sample as well.
    if (text == "string" || text == "unknown") return "a";
    if (text == "number") return 0;
    if (text == "boolean") return false;
    // A map type samples as an empty object, which gives the body no keys to read.
    if (text.starts_with("Record<string, ")) return json::Ordered::object();
    // Any type text not handled here fails the test. Null is returned so the caller can go on to
    // the next argument.
    ADD_FAILURE() << "no sample of the type " << text;
    return nullptr;
}

// The keys a described value holds under `prefix`: its record's, and theirs in turn.
void described_keys(const std::string& prefix, const json::TypeText& type, platform::ArgKeys& keys) {
    // Collects nested keys with dotted prefixes. For example, an argument options whose record has
    // a read field title adds options.title. List types are walked the same way, since record_in
    // drops the [] suffix.
    const json::RecordInfo* record = record_in(type);
    if (!record) return;
    for (const json::FieldInfo& f : record->fields) {
        if (!f.read) continue;
        keys.insert(prefix + std::string(f.key));
        described_keys(prefix + std::string(f.key) + ".", f.type, keys);
    }
}

// The page sends what the description says and nothing else: a body that reads a key the
// description lacks gets nothing from the page, and a described key that no body reads is
// dropped unseen. Each body is given every described argument and must read exactly those.
TEST(Plugins, EveryCallDescribedForThePageReadsExactlyTheDescribedArguments) {
    PluginHarness h{platform::UpdaterSettings{}};  // without an endpoint the check fails at once
    for (const auto& call : platform::plugin_calls()) {
        const std::string name = "plugin:" + std::string(call.plugin) + "|" + std::string(call.command);
        json::Ordered args = json::Ordered::object();
        // The top-level argument keys plus the dotted keys of nested record fields: exactly the
        // set a body must read.
        platform::ArgKeys described;
        for (const auto& arg : call.args) {
            args[std::string(arg.key)] = sample_of(arg.type);
            described.insert(std::string(arg.key));
            described_keys(std::string(arg.key) + ".", arg.type, described);
        }
        auto* plugin = dynamic_cast<platform::TablePlugin*>(h.application.plugins().find(call.plugin));
        ASSERT_NE(plugin, nullptr) << name;
        const json::Node request = json::Node::from_json(args);
        platform::ArgKeys read;
        // The promise is shared so the reply callback stays valid even if the plugin answers from
        // another thread. answer.get() waits in either case.
        auto answered = std::make_shared<std::promise<Reply>>();
        std::future<Reply> answer = answered->get_future();
        // handle_noting_reads fills read with the keys the body looked up, in the same dotted
        // form.
        plugin->handle_noting_reads(
            call.command, request, {"main"}, [answered](Reply r) { answered->set_value(std::move(r)); }, read);
        const Reply reply = answer.get();
        // Only NotFound fails here, meaning the plugin does not know the command. Any other reply,
        // a refusal included, still counts, because only the keys read are compared.
        EXPECT_NE(reply.kind, Reply::Kind::NotFound) << name;
        EXPECT_EQ(read, described) << name << " with " << args.dump() << " answered " << reply.body;
    }
}

TEST(Plugins, AnswerTheirCommands) {
    PluginHarness h;
    struct Case {
        std::string window, command;
        json::Ordered args;
        Reply::Kind kind;
        std::string body;
    };
    const json::Ordered none = json::Ordered::object();
    // The cases run in order against one harness, so state carries over. The second MediaPlayPause
    // registration is refused because the first succeeded, and is_registered then answers true.
    for (const Case& c : {
             Case{"main", "plugin:app|version", none, Reply::Kind::Ok, "\"0.2.2\""},
             Case{"main", "plugin:app|name", none, Reply::Kind::Ok, "\"Quillora\""},
             Case{"desktop-lyrics", "plugin:app|version", none, Reply::Kind::Ok, "\"0.2.2\""},
             Case{"main", "plugin:window|is_maximized", none, Reply::Kind::Ok, "false"},
             Case{"main", "plugin:window|show", none, Reply::Kind::Refused,
                  "Command plugin:window|show not allowed by ACL"},
             Case{"main", "plugin:opener|open_url", {{"url", "https://example.com"}}, Reply::Kind::Ok, "null"},
             Case{"main",
                  "plugin:opener|open_url",
                  {{"url", "file:///etc/passwd"}},
                  Reply::Kind::Refused,
                  "Not allowed to open url file:///etc/passwd"},
             Case{"main", "plugin:opener|open_url", none, Reply::Kind::Refused,
                  "invalid args `url` for command `plugin:opener|open_url`: missing field `url`"},
             Case{"main",
                  "plugin:dialog|open",
                  {{"options", {{"multiple", true}}}},
                  Reply::Kind::Ok,
                  R"(["/music/a.mp3","/music/b.mp3"])"},
             Case{"main",
                  "plugin:dialog|open",
                  {{"options", {{"directory", true}}}},
                  Reply::Kind::Ok,
                  "\"/music/a.mp3\""},
             Case{"main", "plugin:dialog|save", none, Reply::Kind::Ok, "null"},
             Case{"main", "plugin:notification|is_permission_granted", none, Reply::Kind::Ok, "true"},
             Case{"main",
                  "plugin:notification|notify",
                  {{"options", {{"title", "Now playing"}}}},
                  Reply::Kind::Ok,
                  "null"},
             Case{"main", "plugin:updater|install", {{"rid", 99}}, Reply::Kind::Refused, "resource id 99 is invalid"},
             Case{"main",
                  "plugin:global-shortcut|register",
                  {{"shortcuts", {"MediaPlayPause"}}},
                  Reply::Kind::Ok,
                  "null"},
             Case{"main",
                  "plugin:global-shortcut|register",
                  {{"shortcuts", {"MediaPlayPause"}}},
                  Reply::Kind::Refused,
                  "Shortcut MediaPlayPause is already registered"},
             Case{"main",
                  "plugin:global-shortcut|is_registered",
                  {{"shortcut", "MediaPlayPause"}},
                  Reply::Kind::Ok,
                  "true"},
             Case{"main", "plugin:window|close", none, Reply::Kind::Ok, "null"},
             Case{"main", "plugin:process|exit", {{"code", 3}}, Reply::Kind::Ok, "null"},
             Case{"main", "plugin:resources|close", {{"rid", 99}}, Reply::Kind::Refused, "resource id 99 is invalid"},
         }) {
        // The window field picks the caller, so the desktop-lyrics row checks that window's grant
        // for version.
        const Reply r = h.call(c.command, c.args, c.window);
        EXPECT_EQ(r.kind, c.kind) << c.command << ": " << r.body;
        EXPECT_EQ(r.body, c.body) << c.command;
    }
    // Refused calls and calls with no visible effect add nothing to the fake's list. The file URL,
    // the second registration and the ACL refusal leave these five, in case order.
    const std::vector<std::string> calls = {"open https://example.com", "notify Now playing", "register MediaPlayPause",
                                            "close main", "exit 3"};
    EXPECT_EQ(h.fake.calls, calls);

    // A press reaches the page as an event.
    ASSERT_TRUE(h.fake.pressed);
    // Fires the stored handler as a key press would. The plugin must turn it into one event
    // carrying the registered shortcut and the state string passed here.
    h.fake.pressed("Pressed");
    const auto events = h.sink.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, platform::kGlobalShortcutEvent);
    // The keys come out in insertion order: shortcut, then state.
    EXPECT_EQ(events[0].payload.dump(), R"({"shortcut":"MediaPlayPause","state":"Pressed"})");
}

// A page listening to an event of the table takes its payload as the contract types it: a page
// may send only the events that pages send, each as its record reads (written again, so what the
// record does not hold stays behind), and any event the table does not name as it came.
TEST(Plugins, EmitRelaysAPagesEventOnlyAsTheContractTypesIt) {
    PluginHarness h;
    struct Case {
        json::Ordered args;
        std::string relayed;  ///< the payload's JSON, empty: refused
        std::string refusal;
    };
    // HTML and a bracketed timestamp inside strings must pass through as text.
    const json::Ordered lyrics = {{"lyric", "[00:01.00]a"}, {"currentTime", 3.5}, {"trackTitle", "<i>T</i>"}};
    for (const Case& c : {
             // A full lyrics-sync payload is relayed unchanged. A null field and an unknown key
             // are dropped while known keys stay. A wrongly typed field or a missing payload is
             // refused. An event of the back end's own is refused. An event outside the table
             // passes as it was sent.
             Case{{{"event", "lyrics-sync"}, {"payload", lyrics}},
                  R"({"lyric":"[00:01.00]a","currentTime":3.5,"trackTitle":"<i>T</i>"})",
                  ""},
             Case{{{"event", "lyrics-sync"}, {"payload", {{"lyric", nullptr}, {"artistName", "A"}, {"extra", 1}}}},
                  R"({"artistName":"A"})",
                  ""},
             Case{{{"event", "lyrics-sync"}, {"payload", {{"currentTime", "soon"}}}},
                  "",
                  "invalid payload of the event lyrics-sync: "},
             Case{{{"event", "lyrics-sync"}}, "", "invalid payload of the event lyrics-sync: "},
             Case{{{"event", "music-scan-progress"}, {"payload", {{"phase", "done"}}}},
                  "",
                  "the event music-scan-progress is the back end's own"},
             Case{{{"event", "a-page-of-its-own"}, {"payload", {{"any", {1}}}}}, R"({"any":[1]})", ""},
         }) {
        // Counting events before each call lets a refusal be checked to have emitted nothing.
        const std::size_t before = h.sink.events().size();
        const Reply r = h.call("plugin:event|emit", c.args);
        const auto events = h.sink.events();
        if (c.relayed.empty()) {
            EXPECT_EQ(r.kind, Reply::Kind::Refused) << c.args.dump();
            // Only the start of the refusal is compared, leaving the detail after the colon free.
            EXPECT_TRUE(r.body.starts_with(c.refusal)) << r.body;
            EXPECT_EQ(events.size(), before) << c.args.dump();
            continue;
        }
        EXPECT_EQ(r.kind, Reply::Kind::Ok) << c.args.dump() << ": " << r.body;
        ASSERT_EQ(events.size(), before + 1) << c.args.dump();
        // The relayed event keeps the name the page gave.
        EXPECT_EQ(events.back().name, c.args["event"].get<std::string>());
        EXPECT_EQ(events.back().payload.dump(), c.relayed);
    }
}

TEST(Plugins, StoreKeepsValuesInAPrettyPrintedFile) {
    PluginHarness h;
    // load answers the resource id as the bare body, which stoi reads.
    const Reply loaded = h.call("plugin:store|load", {{"path", "settings.json"}});
    ASSERT_EQ(loaded.kind, Reply::Kind::Ok) << loaded.body;
    const int rid = std::stoi(loaded.body);
    // get answers a pair of [value, found]; a key not set gives [null,false].
    EXPECT_EQ(h.call("plugin:store|get", {{"rid", rid}, {"key", "agreement"}}).body, "[null,false]");
    EXPECT_EQ(h.call("plugin:store|set", {{"rid", rid}, {"key", "agreement"}, {"value", {{"accepted", true}}}}).kind,
              Reply::Kind::Ok);
    EXPECT_EQ(h.call("plugin:store|save", {{"rid", rid}}).kind, Reply::Kind::Ok);
    // Saved as JSON indented by two spaces, with no trailing newline.
    EXPECT_EQ(h.file("settings.json"), "{\n  \"agreement\": {\n    \"accepted\": true\n  }\n}");
    EXPECT_EQ(h.call("plugin:store|get", {{"rid", rid}, {"key", "agreement"}}).body, R"([{"accepted":true},true])");
    // Loading a path that is already open answers the same id instead of a new store.
    EXPECT_EQ(h.call("plugin:store|load", {{"path", "settings.json"}}).body, loaded.body) << "the same store again";
    // entries answers a list of [key, value] pairs.
    EXPECT_EQ(h.call("plugin:store|entries", {{"rid", rid}}).body, R"([["agreement",{"accepted":true}]])");
    // After the save, the folder must hold settings.json alone.
    for (const auto& entry : std::filesystem::directory_iterator(h.dir.path()))
        EXPECT_EQ(entry.path().filename(), "settings.json") << "a temporary file was left behind";

    // Without autoSave, nothing reaches the file before save.
    const Reply other = h.call("plugin:store|load", {{"path", "play-history.json"}, {"autoSave", false}});
    const int rid2 = std::stoi(other.body);
    h.call("plugin:store|set", {{"rid", rid2}, {"key", "songs"}, {"value", json::Ordered::array({1})}});
    // With autoSave off, set alone must not create the file.
    EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "play-history.json"));
    h.call("plugin:store|save", {{"rid", rid2}});
    EXPECT_EQ(h.file("play-history.json"), "{\n  \"songs\": [\n    1\n  ]\n}");

    // A closed store is gone; loading reads the file anew.
    EXPECT_EQ(h.call("plugin:resources|close", {{"rid", rid}}).kind, Reply::Kind::Ok);
    EXPECT_EQ(h.call("plugin:store|get", {{"rid", rid}, {"key", "agreement"}}).kind, Reply::Kind::Refused);
    // get_store finds an open store by its path and answers null once that store is closed.
    EXPECT_EQ(h.call("plugin:store|get_store", {{"path", "settings.json"}}).body, "null");

    EXPECT_EQ(h.call("plugin:store|load", {{"path", "../outside.json"}}).kind, Reply::Kind::Refused);
    // The desktop-lyrics window has no grant for store load, and the ACL refusal comes back as the
    // body.
    EXPECT_EQ(h.call("plugin:store|load", {{"path", "settings.json"}}, "desktop-lyrics").body,
              "Command plugin:store|load not allowed by ACL");
}

// A NUL byte in a path would name another file (the system reads the name up to it), and a store
// name longer than the file system allows would load empty and never save: both are refused
// with a clear error, and nothing is written.
TEST(Plugins, PathsWithANulByteOrTooLongAreRefused) {
    PluginHarness h;
    // The explicit length keeps the embedded NUL; building from the literal alone would stop
    // there.
    const std::string nul("n\0evil.json", 11);
    std::string deep;
    // Twenty 250-byte parts make a path of over 5000 bytes, past the whole-path limit of 4095,
    // while each part stays within the 255 a name may have.
    for (int i = 0; i < 20; ++i) deep += std::string(250, 'd') + "/";
    struct Case {
        std::string command;
        json::Ordered args;
        std::string text;
    };
    // Each refusal is matched as a substring. For example, 300 x's plus ".json" is the 305 bytes
    // the third row's message names.
    for (const Case& c : {
             Case{"plugin:store|load",
                  {{"path", nul}},
                  "invalid store path: file name contained an unexpected NUL byte"},
             Case{"plugin:store|load", {{"path", "sub/" + nul}}, "file name contained an unexpected NUL byte"},
             Case{"plugin:store|load",
                  {{"path", std::string(300, 'x') + ".json"}},
                  "has 305 bytes, more than the 255 the file system allows"},
             Case{"plugin:store|load", {{"path", deep + "s.json"}}, "bytes, more than the 4095 the system allows"},
             Case{"plugin:dialog|open",
                  {{"options", {{"defaultPath", "/tmp/a" + std::string("\0b", 2)}}}},
                  "invalid defaultPath: file name contained an unexpected NUL byte"},
             Case{"plugin:opener|reveal_item_in_dir",
                  {{"path", "/tmp/" + nul}},
                  "invalid path: file name contained an unexpected NUL byte"},
         }) {
        const Reply r = h.call(c.command, c.args);
        EXPECT_EQ(r.kind, Reply::Kind::Refused) << c.command << ": " << r.body;
        EXPECT_NE(r.body.find(c.text), std::string::npos) << c.command << ": " << r.body;
    }
    // No row may leave anything in the data folder.
    EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
}

// A store file that is not a JSON object (a half-written or damaged settings.json) would refuse
// every load, and the agreement would come back at every start: it is kept aside under a dated
// name, a warning is logged, and the store starts empty and is written anew.
TEST(Plugins, StoreSetsADamagedFileAsideAndStartsAfresh) {
    logging::install(std::nullopt);  // the first install in this process wins
    PluginHarness h;
    // Two kinds of damage are tried: text that is not JSON, and valid JSON that is not an object.
    // Each is written over settings.json before its load.
    for (const char* text : {"{oops", "[1, 2]"}) {
        std::ofstream(h.dir.path() / "settings.json") << text;
        // The warning is written to standard output, captured around the load alone.
        testing::internal::CaptureStdout();
        const Reply loaded = h.call("plugin:store|load", {{"path", "settings.json"}});
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded.kind, Reply::Kind::Ok) << loaded.body;
        const int rid = std::stoi(loaded.body);
        // The store starts empty, so the key reads as not set.
        EXPECT_EQ(h.call("plugin:store|get", {{"rid", rid}, {"key", "agreementAccepted"}}).body, "[null,false]");
        EXPECT_NE(out.find("[WARN]"), std::string::npos) << out;
        // The warning names the file set aside, whose name begins settings.json.broken-.
        EXPECT_NE(out.find("settings.json.broken-"), std::string::npos) << out;

        // By the second round an earlier aside file may still exist, so any aside file holding
        // this round's text counts.
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(h.dir.path()))
            if (entry.path().filename().string().starts_with("settings.json.broken-")) aside.push_back(entry.path());
        ASSERT_FALSE(aside.empty());
        bool kept = false;
        for (const auto& p : aside) kept = kept || h.file(std::filesystem::path(p).filename().c_str()) == text;
        EXPECT_TRUE(kept) << "the damaged text was not kept";

        // In a load with default options, set writes the file straight away, as the next check
        // shows.
        EXPECT_EQ(h.call("plugin:store|set", {{"rid", rid}, {"key", "agreementAccepted"}, {"value", true}}).kind,
                  Reply::Kind::Ok);
        EXPECT_EQ(h.file("settings.json"), "{\n  \"agreementAccepted\": true\n}");
        // Closing the store makes the next round load the path afresh instead of reusing the open
        // store.
        EXPECT_EQ(h.call("plugin:resources|close", {{"rid", rid}}).kind, Reply::Kind::Ok);
    }
    // A file that cannot be read at all is still refused, naming it, and is left where it is.
    std::filesystem::remove(h.dir.path() / "settings.json");
    // A directory at the store's path cannot be read as a file, and it must not be set aside.
    std::filesystem::create_directory(h.dir.path() / "settings.json");
    const Reply folder = h.call("plugin:store|load", {{"path", "settings.json"}});
    EXPECT_EQ(folder.kind, Reply::Kind::Refused);
    EXPECT_NE(folder.body.find("settings.json"), std::string::npos) << folder.body;
}

}  // namespace
