#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "database/track_table.hpp"
#include "services/library_scan.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TempDir;
using quillora::testing_support::TestApp;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

std::string canon(const fs::path& p) { return fs::canonical(p).string(); }

using Event = std::tuple<std::string, std::uint64_t, std::uint64_t, std::string>;

std::vector<Event> scan_events(const TestApp& t) {
    std::vector<Event> out;
    for (const auto& e : t.sink.events()) {
        EXPECT_EQ(e.name, "music-scan-progress");
        out.emplace_back(e.payload["phase"].get<std::string>(), e.payload["current"].get<std::uint64_t>(),
                         e.payload["total"].get<std::uint64_t>(), e.payload["message"].get<std::string>());
    }
    return out;
}

// The ids of the local tracks, as the page's list answers them.
std::set<std::string> local_ids(TestApp& t) {
    std::set<std::string> out;
    for (const auto& track : t.ok("list_local_tracks")) out.insert(track["id"].get<std::string>());
    return out;
}

std::string error_body(std::string_view code, std::string_view message) {
    json::Ordered body = json::Ordered::object();
    body["code"] = code;
    body["message"] = message;
    return json::dump(body);
}

// The page cache size, the synchronous level and the checkpoint threshold of the connection.
std::vector<std::string> settings(TestApp& t) {
    return t.state->with([](db::Connection& conn) {
        std::vector<std::string> out;
        for (const char* pragma : {"cache_size", "synchronous", "wal_autocheckpoint"}) {
            db::Statement stmt(conn, std::string("PRAGMA ") + pragma);
            stmt.step();
            out.push_back(stmt.raw_text(0));
        }
        return out;
    });
}

// A test application with one music folder, added through the command.
struct Library {
    TestApp t;
    fs::path root;
    std::string id;

    Library() : root(t.dir.path() / "music") {
        fs::create_directories(root);
        id = t.ok("add_music_library", {{"path", root.string()}})["id"].get<std::string>();
    }
    json::Ordered scan() { return t.ok("scan_music_library", {{"libraryId", id}}); }
    Reply try_scan() { return t.call("scan_music_library", {{"libraryId", id}}); }
};

}  // namespace

// ---- adding folders ----------------------------------------------------------------------------

TEST(AddMusicLibrary, TrimsThePathAndStoresTheCanonicalFolder) {
    TestApp t;
    const fs::path root = t.dir.path() / "My Music";
    fs::create_directories(root / "sub");
    const json::Ordered lib =
        t.ok("add_music_library", {{"path", " \t" + (root / "sub" / "..").string() + "\u3000\n"}});
    const std::string path = canon(root);
    EXPECT_EQ(lib["id"], "library:" + path);
    EXPECT_EQ(lib["path"], path);
    EXPECT_EQ(lib["name"], "My Music");
    EXPECT_TRUE(lib["lastScanAt"].is_null());
    EXPECT_EQ(lib["trackCount"], 0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : lib.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "path", "name", "lastScanAt", "trackCount", "createdAt", "updatedAt"}));
}

TEST(AddMusicLibrary, RefusesBlankMissingAndFilePaths) {
    TestApp t;
    touch(t.dir.path() / "song.mp3");
    EXPECT_EQ(t.call("add_music_library", {{"path", " \n "}}).body,
              error_body("INVALID_INPUT", "参数无效: 音乐目录不能为空"));
    const std::string file = (t.dir.path() / "song.mp3").string();
    EXPECT_EQ(t.call("add_music_library", {{"path", "  " + file + " "}}).body,
              error_body("INVALID_INPUT", "参数无效: 路径不是有效目录: " + file));
    EXPECT_EQ(t.call("add_music_library", {{"path", (t.dir.path() / "nope").string()}}).body,
              error_body("IO_ERROR", "IO 错误: No such file or directory (os error 2)"));
    EXPECT_EQ(
        t.call("add_music_library", {}).body,
        "invalid args `path` for command `add_music_library`: command add_music_library missing required key path");
    EXPECT_EQ(t.ok("list_music_libraries").size(), 0u);
}

TEST(AddMusicLibrary, AddingAgainKeepsIdAndCountsAndReplacesTheName) {
    Library l;
    touch(l.root / "a.mp3");
    l.scan();
    json::Ordered renamed = l.t.ok("add_music_library", {{"path", l.root.string()}, {"name", "Favourites"}});
    EXPECT_EQ(renamed["id"], l.id);
    EXPECT_EQ(renamed["name"], "Favourites");
    EXPECT_EQ(renamed["trackCount"], 1);
    EXPECT_FALSE(renamed["lastScanAt"].is_null());
    EXPECT_EQ(l.t.ok("add_music_library", {{"path", l.root.string()}, {"name", ""}})["name"], "");
    EXPECT_EQ(l.t.ok("add_music_library", {{"path", l.root.string()}, {"name", nullptr}})["name"], "music");
    EXPECT_EQ(l.t.ok("list_music_libraries").size(), 1u);
}

TEST(AddMusicLibrary, RootFolderHasNoName) {
    TestApp t;
    const json::Ordered lib = t.ok("add_music_library", {{"path", "/"}});
    EXPECT_EQ(lib["path"], "/");
    EXPECT_TRUE(lib["name"].is_null());
}

TEST(ListMusicLibraries, NewestChangeFirst) {
    TestApp t;
    for (const char* name : {"a", "b", "c"}) {
        fs::create_directories(t.dir.path() / name);
        t.ok("add_music_library", {{"path", (t.dir.path() / name).string()}});
    }
    t.state->with([](db::Connection& conn) {
        conn.execute_batch(
            "UPDATE music_libraries SET updated_at = CASE name WHEN 'a' THEN '2024-01-02 00:00:00' "
            "WHEN 'b' THEN '2024-01-03 00:00:00' ELSE '2024-01-01 00:00:00' END");
    });
    std::vector<std::string> names;
    for (const auto& lib : t.ok("list_music_libraries")) names.push_back(lib["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
}

// ---- the walk -------------------------------------------------------------------------------

TEST(CollectAudioFiles, KeepsAudioExtensionsOnlyAndWalksFoldersNamedLikeFiles) {
    TempDir dir;
    for (const char* name :
         {"A.MP3", "b.Flac", "c.txt", "d", "e.ogg/f.aac", ".mp3", "g.", "h.wav.bak", "i.M4a", "deep/er/j.wav"})
        touch(dir.path() / name);
    std::set<std::string> found;
    for (const auto& f : services::collect_audio_files(dir.path().string()).files)
        found.insert(fs::path(f.path).lexically_relative(canon(dir.path())).string());
    EXPECT_EQ(found, (std::set<std::string>{"A.MP3", "b.Flac", "e.ogg/f.aac", "i.M4a", "deep/er/j.wav"}));
}

TEST(CollectAudioFiles, TitlesComeFromTheNameWithoutItsLastExtension) {
    EXPECT_EQ(services::title_from_file_name("x.y.mp3"), "x.y");
    EXPECT_EQ(services::title_from_file_name(" .mp3"), "未知歌曲");
    EXPECT_EQ(services::title_from_file_name("\t\u3000.flac"), "未知歌曲");
    EXPECT_EQ(services::title_from_file_name(" Intro .mp3"), " Intro ");
    EXPECT_EQ(services::title_from_file_name("..mp3"), ".");
    EXPECT_EQ(services::title_from_file_name("caf\xff.mp3"), "caf\xef\xbf\xbd");
    EXPECT_TRUE(services::has_audio_extension("a.OGG"));
    EXPECT_FALSE(services::has_audio_extension("a.mp3\xff"));
    EXPECT_FALSE(services::has_audio_extension("mp3"));
}

// Links between folders: every real folder is walked once, however many links lead to it, while
// a link to a file is a file of its own. Each case builds a tree in a fresh folder and names the
// titles found, with their counts.
namespace {
struct LinkCase {
    std::string name;
    std::function<void(const fs::path&)> build;
    std::multiset<std::string> titles;
};
class LinkedFolders : public testing::TestWithParam<LinkCase> {};

// n folders, each holding one song and a link to every other folder: each order of visiting them
// is a chain of its own, so a walk that only stops at ancestors finds each song many times over.
void linked_mesh(const fs::path& root, int n) {
    for (int i = 0; i < n; ++i) touch(root / ("f" + std::to_string(i)) / ("s" + std::to_string(i) + ".mp3"));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                fs::create_directory_symlink(root / ("f" + std::to_string(j)),
                                             root / ("f" + std::to_string(i)) / ("to" + std::to_string(j)));
}
}  // namespace

TEST_P(LinkedFolders, EachRealFolderIsWalkedOnce) {
    TempDir dir;
    GetParam().build(dir.path());
    std::multiset<std::string> titles;
    for (const auto& f : services::collect_audio_files(dir.path().string()).files) {
        EXPECT_EQ(f.path, canon(f.path)) << "not canonical";
        titles.insert(f.title);
    }
    EXPECT_EQ(titles, GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinkedFolders,
                         testing::Values(LinkCase{"LinkToAFileCountsAgain",
                                                  [](const fs::path& d) {
                                                      touch(d / "real" / "s.mp3");
                                                      fs::create_symlink(d / "real" / "s.mp3", d / "link.mp3");
                                                  },
                                                  {"s", "link"}},
                                         LinkCase{"FolderAndItsAliasOnce",
                                                  [](const fs::path& d) {
                                                      touch(d / "real" / "s.mp3");
                                                      fs::create_directory_symlink(d / "real", d / "alias");
                                                  },
                                                  {"s"}},
                                         LinkCase{"TwoSiblingLinksToOneFolder",
                                                  [](const fs::path& d) {
                                                      touch(d / "shared" / "s.mp3");
                                                      fs::create_directories(d / "x");
                                                      fs::create_directory_symlink(d / "shared", d / "x" / "one");
                                                      fs::create_directory_symlink(d / "shared", d / "x" / "two");
                                                  },
                                                  {"s"}},
                                         LinkCase{"LinksBackToAncestors",
                                                  [](const fs::path& d) {
                                                      touch(d / "top.mp3");
                                                      touch(d / "a" / "b" / "deep.mp3");
                                                      fs::create_directory_symlink(d, d / "a" / "b" / "up");
                                                      fs::create_directory_symlink(d / "a", d / "a" / "b" / "again");
                                                  },
                                                  {"top", "deep"}},
                                         LinkCase{"FoldersLinkingToEachOther",
                                                  [](const fs::path& d) { linked_mesh(d, 6); },
                                                  {"s0", "s1", "s2", "s3", "s4", "s5"}}),
                         [](const auto& info) { return info.param.name; });

// Nine folders linking to one another never finished before each folder was walked only once.
TEST(CollectAudioFiles, NineFoldersLinkingToEachOtherAreWalkedOnceEach) {
    TempDir dir;
    linked_mesh(dir.path(), 9);
    EXPECT_EQ(services::collect_audio_files(dir.path().string()).files.size(), 9u);
}

// What cannot be read below the folder is skipped and named; the rest of the tree is walked.
// Dangling links and loops of links with other names are no songs and are passed over quietly.
TEST(CollectAudioFiles, SkipsAndNamesWhatCannotBeReadAndWalksTheRest) {
    TempDir dir;
    const fs::path& d = dir.path();
    touch(d / "ok.mp3");
    touch(d / "sub" / "fine.flac");
    fs::create_symlink(d / "gone.txt", d / "notes.txt");
    fs::create_symlink(d / "gone.mp3", d / "sub" / "broken.mp3");
    fs::create_symlink(d / "loop.ogg", d / "loop.ogg");
    fs::create_symlink(d / "spin", d / "spin");
    const services::AudioWalk walk = services::collect_audio_files(d.string());
    std::set<std::string> titles;
    for (const auto& f : walk.files) titles.insert(f.title);
    EXPECT_EQ(titles, (std::set<std::string>{"ok", "fine"}));
    EXPECT_EQ(walk.skipped, 2u);
    const std::string root = canon(d);
    EXPECT_EQ(std::set<std::string>(walk.skipped_paths.begin(), walk.skipped_paths.end()),
              (std::set<std::string>{root + "/sub/broken.mp3", root + "/loop.ogg"}));
}

TEST(CollectAudioFiles, CountsEverySkipAndNamesTheFirstFew) {
    TempDir dir;
    for (int i = 0; i < 25; ++i)
        fs::create_symlink(dir.path() / "nowhere", dir.path() / ("gone" + std::to_string(i) + ".mp3"));
    touch(dir.path() / "here.wav");
    const services::AudioWalk walk = services::collect_audio_files(dir.path().string());
    EXPECT_EQ(walk.files.size(), 1u);
    EXPECT_EQ(walk.skipped, 25u);
    EXPECT_EQ(walk.skipped_paths.size(), services::kSkippedPathsReported);
}

// A subfolder the user may not open (think lost+found at the top of a drive) is skipped and named.
// Root reads every folder, so the walk runs in a child process as another user.
TEST(CollectAudioFilesDeathTest, SkipsAFolderThatCannotBeOpened) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const fs::path& d = dir.path();
    touch(d / "a.mp3");
    touch(d / "locked" / "hidden.mp3");
    touch(d / "z" / "b.mp3");
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
    fs::permissions(d / "locked", fs::perms::none);
    const auto walk_as_another_user = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        const services::AudioWalk walk = services::collect_audio_files(d.string());
        std::set<std::string> titles;
        for (const auto& f : walk.files) titles.insert(f.title);
        const bool ok = titles == std::set<std::string>{"a", "b"} && walk.skipped == 1 &&
                        walk.skipped_paths == std::vector<std::string>{canon(d / "locked")};
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(walk_as_another_user(), testing::ExitedWithCode(0), "");
    fs::permissions(d / "locked", fs::perms::owner_all);
}

// Only regular files that can be read are songs: a pipe, a socket or a device with an audio name,
// a link to one, and a file the user may not read are skipped and named, as what cannot be read
// is. Root reads every file, so the walk runs in a child process as another user.
TEST(CollectAudioFilesDeathTest, TakesReadableRegularFilesOnly) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const fs::path& d = dir.path();
    touch(d / "song.mp3");
    touch(d / "secret.mp3");
    ASSERT_EQ(::mkfifo((d / "pipe.mp3").c_str(), 0644), 0);
    fs::create_symlink(d / "pipe.mp3", d / "to-pipe.flac");
    fs::create_symlink("/dev/null", d / "device.wav");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (d / "socket.ogg").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
    fs::permissions(d / "song.mp3", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(d / "secret.mp3", fs::perms::owner_read | fs::perms::owner_write);
    const std::string root = canon(d);
    const auto walk_as_another_user = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        const services::AudioWalk walk = services::collect_audio_files(d.string());
        const bool songs = walk.files.size() == 1 && walk.files[0].title == "song";
        const std::set<std::string> skipped(walk.skipped_paths.begin(), walk.skipped_paths.end());
        const bool named =
            walk.skipped == 5 &&
            skipped == std::set<std::string>{root + "/secret.mp3", root + "/pipe.mp3", root + "/to-pipe.flac",
                                             root + "/device.wav", root + "/socket.ogg"};
        std::_Exit(songs ? (named ? 0 : 3) : 1);
    };
    EXPECT_EXIT(walk_as_another_user(), testing::ExitedWithCode(0), "");
    ::close(sock);
}

TEST(CollectAudioFiles, FailsWhenTheFolderItselfCannotBeRead) {
    TempDir dir;
    try {
        (void)services::collect_audio_files((dir.path() / "missing").string());
        FAIL() << "a missing folder was walked";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.detail(), "No such file or directory (os error 2)");
    }
}

// A chain of folders far deeper than any stack or descriptor limit would allow one per level.
namespace {
constexpr int kDeep = 20'000;

// Makes `depth` nested folders "d" under `at` and returns a descriptor of the deepest; each level
// is made relative to the one above, so no path ever grows long.
int make_chain(int at, int depth, const char* name = "d") {
    int fd = ::dup(at);
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(fd, name, 0755) != 0) ADD_FAILURE() << "mkdirat: " << std::strerror(errno);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

void put_song(int at, const char* name) {
    const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) ADD_FAILURE() << "openat: " << std::strerror(errno);
    ::close(fd);
}

// Removes a chain made by make_chain from its deepest folder up, one level at a time.
void remove_chain(int deepest, int depth, const char* name = "d") {
    int fd = deepest;
    for (int i = 0; i < depth; ++i) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (::unlinkat(up, name, AT_REMOVEDIR) != 0) ADD_FAILURE() << "unlinkat: " << std::strerror(errno);
        fd = up;
    }
    ::close(fd);
}

std::size_t open_descriptors() { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); }

// A temporary folder in memory where the system has one: making and removing 20,000 folders on a
// disk that other work keeps busy takes a minute, in memory a second.
struct MemoryDir {
    fs::path path;
    MemoryDir() {
        const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::random_device rd;
        path = base / ("quillora-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~MemoryDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
}  // namespace

// 20,000 levels, with two branches of 40 levels at one folder (so the walk comes back to a folder
// whose descriptor it gave up, once through a link), under a descriptor limit far below the
// depth: everything is found.
TEST(CollectAudioFiles, WalksATreeTwentyThousandFoldersDeepWithFewDescriptors) {
    MemoryDir dir;
    const int root = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    int deepest = make_chain(root, kDeep);
    put_song(deepest, "bottom.mp3");
    ::close(deepest);

    // root/fork/{x: 40 levels, y -> root/real: 40 levels}: a folder left and come back to.
    fs::create_directories(dir.path / "fork" / "x");
    fs::create_directories(dir.path / "real");
    fs::create_directory_symlink(dir.path / "real", dir.path / "fork" / "y");
    for (const char* branch : {"fork/x", "real"}) {
        const int at = ::open((dir.path / branch).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int end = make_chain(at, 40, "e");
        put_song(end, branch[0] == 'f' ? "x.mp3" : "y.mp3");
        ::close(end);
        ::close(at);
        touch(dir.path / branch / "after.mp3");
    }

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = open_descriptors() + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::optional<services::AudioWalk> walk;
    try {
        walk = services::collect_audio_files(dir.path.string());
    } catch (const AppError& e) {
        ADD_FAILURE() << e.detail();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    if (walk) {
        std::multiset<std::string> titles;
        for (const auto& f : walk->files) titles.insert(f.title);
        EXPECT_EQ(titles, (std::multiset<std::string>{"bottom", "x", "y", "after", "after"}));
        EXPECT_EQ(walk->skipped, 0u);
        // real is reached through the link first or on its own, and walked once either way.
    }

    deepest = ::dup(root);
    for (int i = 0; i < kDeep; ++i) {
        const int next = ::openat(deepest, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(deepest);
        deepest = next;
    }
    ::unlinkat(deepest, "bottom.mp3", 0);
    remove_chain(deepest, kDeep);
    ::close(root);
}

// ---- the scan -------------------------------------------------------------------------------

TEST(ScanMusicLibrary, WritesOneLocalTrackPerAudioFile) {
    Library l;
    for (const char* name : {"A.MP3", "b.Flac", "c.txt", "d", "e.ogg/f.aac"}) touch(l.root / name);
    const json::Ordered result = l.scan();
    EXPECT_EQ(result["scanned"], 3);
    EXPECT_EQ(result["insertedOrUpdated"], 3);
    EXPECT_EQ(result["library"]["trackCount"], 3);
    EXPECT_FALSE(result["library"]["lastScanAt"].is_null());
    const std::string root = canon(l.root);
    EXPECT_EQ(local_ids(l.t), (std::set<std::string>{"local:" + root + "/A.MP3", "local:" + root + "/b.Flac",
                                                     "local:" + root + "/e.ogg/f.aac"}));
    const auto track = db::find_track_by_id(*l.t.state, "local:" + root + "/b.Flac");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->source, "local");
    EXPECT_EQ(track->library_id, l.id);
    EXPECT_EQ(track->title, "b");
    EXPECT_EQ(track->local_path, root + "/b.Flac");
    EXPECT_TRUE(track->is_available);
    EXPECT_FALSE(track->is_favorited);
    EXPECT_EQ(track->remote_id, std::nullopt);
    EXPECT_EQ(track->duration, std::nullopt);
    EXPECT_EQ(track->file_hash, std::nullopt);
}

TEST(ScanMusicLibrary, BatchedScanWritesEveryFileAndPutsTheSettingsBack) {
    TestApp t;
    const fs::path root = t.dir.path() / "m";
    for (int i = 0; i < 47; ++i) touch(root / ("d" + std::to_string(i % 4)) / ("s" + std::to_string(i) + ".mp3"));
    const auto lib = services::add_music_library(*t.state, root.string(), std::nullopt);
    const auto before = settings(t);
    std::vector<std::uint64_t> reported;
    const auto result = services::scan_music_library(
        *t.state, lib.id, [&](const services::MusicScanProgress& p) { reported.push_back(p.current); }, {10});
    EXPECT_EQ(result.scanned, 47u);
    EXPECT_EQ(local_ids(t).size(), 47u);
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{0, 1, 11, 21, 31, 41, 47, 47}));
    EXPECT_EQ(settings(t), before);
}

TEST(ScanMusicLibrary, EmptyFolderSendsScanningAndDoneOnly) {
    Library l;
    EXPECT_EQ(l.scan()["library"]["trackCount"], 0);
    EXPECT_EQ(scan_events(l.t), (std::vector<Event>{{"scanning", 0, 0, "开始扫描，发现 0 个音频文件"},
                                                    {"done", 0, 0, "扫描完成，共 0 首歌曲"}}));
    const auto payload = l.t.sink.events().front().payload;
    EXPECT_EQ(payload.dump(), R"({"libraryId":")" + l.id +
                                  R"(","phase":"scanning","current":0,"total":0,)"
                                  R"("message":"开始扫描，发现 0 个音频文件"})");
}

TEST(ScanMusicLibrary, TwentyFiveFilesReportEveryTenthAndTheLast) {
    Library l;
    for (int i = 0; i < 25; ++i) touch(l.root / ("s" + std::to_string(i) + ".mp3"));
    l.scan();
    EXPECT_EQ(scan_events(l.t), (std::vector<Event>{{"scanning", 0, 25, "开始扫描，发现 25 个音频文件"},
                                                    {"importing", 1, 25, "导入进度: 1/25"},
                                                    {"importing", 11, 25, "导入进度: 11/25"},
                                                    {"importing", 21, 25, "导入进度: 21/25"},
                                                    {"importing", 25, 25, "导入进度: 25/25"},
                                                    {"done", 25, 25, "扫描完成，共 25 首歌曲"}}));
}

TEST(ScanMusicLibrary, FileSeenTwiceCountsTwiceAndIsStoredOnce) {
    Library l;
    touch(l.root / "real" / "s.mp3");
    fs::create_symlink(l.root / "real" / "s.mp3", l.root / "link.mp3");
    fs::create_directory_symlink(l.root / "real", l.root / "alias");  // the same folder: walked once
    EXPECT_EQ(l.scan()["scanned"], 2);
    EXPECT_EQ(local_ids(l.t), (std::set<std::string>{"local:" + canon(l.root / "real" / "s.mp3")}));
}

TEST(ScanMusicLibrary, RescanKeepsFavouritesAndLeavesRowsOfVanishedFiles) {
    Library l;
    touch(l.root / "keep.mp3");
    touch(l.root / "gone.mp3");
    l.scan();
    const std::string root = canon(l.root);
    EXPECT_TRUE(l.t.ok("toggle_track_favorite", {{"trackId", "local:" + root + "/keep.mp3"}}).get<bool>());
    fs::remove(l.root / "gone.mp3");
    EXPECT_EQ(l.scan()["scanned"], 1);
    EXPECT_TRUE(db::find_track_by_id(*l.t.state, "local:" + root + "/keep.mp3")->is_favorited);
    EXPECT_TRUE(db::find_track_by_id(*l.t.state, "local:" + root + "/gone.mp3"));
}

TEST(ScanMusicLibrary, NestedFolderScannedLastOwnsTheFile) {
    Library outer;
    touch(outer.root / "inner" / "s.mp3");
    const std::string inner_id =
        outer.t.ok("add_music_library", {{"path", (outer.root / "inner").string()}})["id"].get<std::string>();
    outer.scan();
    outer.t.ok("scan_music_library", {{"libraryId", inner_id}});
    const auto track = db::find_track_by_id(*outer.t.state, "local:" + canon(outer.root / "inner" / "s.mp3"));
    EXPECT_EQ(track->library_id, inner_id);
}

TEST(ScanMusicLibrary, UnknownOrUnusableFolderFailsBeforeAnyEvent) {
    Library l;
    EXPECT_EQ(l.t.call("scan_music_library", {{"libraryId", "library:/nowhere"}}).body,
              error_body("NOT_FOUND", "未找到: 音乐目录不存在: library:/nowhere"));
    const std::string path = canon(l.root);
    fs::remove_all(l.root);
    EXPECT_EQ(l.try_scan().body, error_body("INVALID_INPUT", "参数无效: 音乐目录不可访问: " + path));
    EXPECT_TRUE(l.t.sink.events().empty());
}

TEST(ScanMusicLibrary, ScansAroundWhatCannotBeReadAndReportsIt) {
    Library l;
    for (int i = 0; i < 12; ++i) touch(l.root / ("s" + std::to_string(i) + ".mp3"));
    fs::create_directories(l.root / "deep");
    fs::create_symlink(l.root / "missing.flac", l.root / "deep" / "broken.flac");
    const json::Ordered result = l.scan();
    const std::string broken = canon(l.root) + "/deep/broken.flac";
    EXPECT_EQ(result["scanned"], 12);
    EXPECT_EQ(result["library"]["trackCount"], 12);
    EXPECT_EQ(result["skipped"], 1);
    EXPECT_EQ(result["skippedPaths"], json::Ordered::array({broken}));
    EXPECT_EQ(local_ids(l.t).size(), 12u);
    const auto events = l.t.sink.events();
    ASSERT_FALSE(events.empty());
    const json::Ordered& done = events.back().payload;
    EXPECT_EQ(done["phase"], "done");
    EXPECT_EQ(done["message"], "扫描完成，共 12 首歌曲");
    EXPECT_EQ(done["skipped"], 1);
    EXPECT_EQ(done["skippedPaths"], json::Ordered::array({broken}));
    EXPECT_FALSE(events.front().payload.contains("skipped"));  // only the last report carries them
}

TEST(ScanMusicLibrary, FileRemovedBetweenWalkAndWriteIsWrittenAsAvailable) {
    TestApp t;
    const fs::path root = t.dir.path() / "m";
    touch(root / "s.mp3");
    const auto lib = services::add_music_library(*t.state, root.string(), std::nullopt);
    const auto result = services::scan_music_library(*t.state, lib.id, [&](const services::MusicScanProgress& p) {
        if (p.phase == "scanning") fs::remove(root / "s.mp3");
    });
    EXPECT_EQ(result.scanned, 1u);
    EXPECT_TRUE(db::find_track_by_id(*t.state, "local:" + canon(root) + "/s.mp3")->is_available);
}

TEST(ScanMusicLibrary, ProgressThatThrowsNeverFailsTheScan) {
    TestApp t;
    const fs::path root = t.dir.path() / "m";
    touch(root / "s.mp3");
    const auto lib = services::add_music_library(*t.state, root.string(), std::nullopt);
    const auto result = services::scan_music_library(
        *t.state, lib.id, [](const services::MusicScanProgress&) { throw std::runtime_error("window gone"); });
    EXPECT_EQ(result.library.track_count, 1);
}

TEST(ScanMusicLibrary, FolderRowGoneAfterTheWritesIsReported) {
    TestApp t;
    const fs::path root = t.dir.path() / "m";
    touch(root / "s.mp3");
    const auto lib = services::add_music_library(*t.state, root.string(), std::nullopt);
    try {
        (void)services::scan_music_library(*t.state, lib.id, [&](const services::MusicScanProgress& p) {
            if (p.phase == "importing")
                t.state->with([](db::Connection& conn) { conn.execute_batch("DELETE FROM music_libraries"); });
        });
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "扫描后音乐目录未找到");
        EXPECT_EQ(e.kind(), ErrorKind::Custom);
    }
}

// A write that fails part-way: the files before it stay written and reported, the folder is not
// stamped and no "done" is sent. RAISE(ABORT) fails one statement; RAISE(ROLLBACK) makes SQLite
// drop the whole open transaction, as a full disk does.
namespace {
struct FailingWriteCase {
    std::string name;
    std::string raise;
    std::size_t batch_size;
    // 1: all rows at once with the indexes built after them, as a first scan of many files.
    std::size_t bulk_threshold = 1'000'000;
};
class FailingWrite : public testing::TestWithParam<FailingWriteCase> {};
}  // namespace

TEST_P(FailingWrite, KeepsTheFilesBeforeTheFailureAndStopsThere) {
    TestApp t;
    const fs::path root = t.dir.path() / "m";
    for (int i = 0; i < 25; ++i) touch(root / ("s" + std::to_string(i) + ".mp3"));
    const auto lib = services::add_music_library(*t.state, root.string(), std::nullopt);
    const auto order = services::collect_audio_files(root.string()).files;
    const std::string thirteenth = order[12].title;
    t.state->with([&](db::Connection& conn) {
        conn.execute_batch("CREATE TRIGGER fail_one BEFORE INSERT ON music_tracks WHEN NEW.title = '" + thirteenth +
                           "' BEGIN SELECT RAISE(" + GetParam().raise + ", 'disk says no'); END;");
    });
    std::vector<Event> events;
    try {
        (void)services::scan_music_library(
            *t.state, lib.id,
            [&](const services::MusicScanProgress& p) { events.emplace_back(p.phase, p.current, p.total, p.message); },
            {GetParam().batch_size, GetParam().bulk_threshold});
        FAIL() << "the scan succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Database);
        EXPECT_EQ(e.detail(), "disk says no");
    }
    std::set<std::string> expected;
    for (std::size_t i = 0; i < 12; ++i) expected.insert("local:" + order[i].path);
    EXPECT_EQ(local_ids(t), expected);
    EXPECT_EQ(events, (std::vector<Event>{{"scanning", 0, 25, "开始扫描，发现 25 个音频文件"},
                                          {"importing", 1, 25, "导入进度: 1/25"},
                                          {"importing", 11, 25, "导入进度: 11/25"}}));
    const auto after = db::find_library_by_id(*t.state, lib.id);
    EXPECT_EQ(after->track_count, 0);
    EXPECT_EQ(after->last_scan_at, std::nullopt);
    // The connection's own settings are back after a scan that used its bulk settings.
    EXPECT_EQ(settings(t), (std::vector<std::string>{"-2000", "2", "1000"}));
    // The connection is left outside any transaction, so the next request works as usual.
    t.state->with([](db::Connection& conn) { conn.execute_batch("DROP TRIGGER fail_one"); });
    EXPECT_EQ(services::scan_music_library(*t.state, lib.id, {}).scanned, 25u);
}

INSTANTIATE_TEST_SUITE_P(Batches, FailingWrite,
                         testing::Values(FailingWriteCase{"AbortOneBatch", "ABORT", 256},
                                         FailingWriteCase{"AbortSmallBatches", "ABORT", 5},
                                         FailingWriteCase{"RollbackOneBatch", "ROLLBACK", 256},
                                         FailingWriteCase{"RollbackSmallBatches", "ROLLBACK", 5},
                                         FailingWriteCase{"AbortOnTheBatchStart", "ABORT", 4},
                                         FailingWriteCase{"AbortAllAtOnce", "ABORT", 5, 1},
                                         FailingWriteCase{"RollbackAllAtOnce", "ROLLBACK", 5, 1}),
                         [](const auto& info) { return info.param.name; });

// ---- a first scan of many files: all rows at once, the indexes built after them ----------------

namespace {

// Every table and index of the database with its definition, by name.
std::vector<std::string> schema_of(db::Connection& conn) {
    db::Statement stmt(conn, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema ORDER BY name");
    std::vector<std::string> out;
    while (stmt.step())
        out.push_back(stmt.raw_text(0) + " " + stmt.raw_text(1) + " on " + stmt.raw_text(2) + ": " + stmt.raw_text(3));
    return out;
}

// Every track row without its two times, by id.
std::vector<std::string> rows_of(db::Connection& conn) {
    db::Statement stmt(conn,
                       "SELECT id, source, remote_id, library_id, title, artist_name, album, duration, cover_url, "
                       "lyric, lyric_url, audio_url, local_path, file_hash, is_available, is_favorited "
                       "FROM music_tracks ORDER BY id");
    std::vector<std::string> out;
    while (stmt.step()) {
        std::string line;
        for (int col = 0; col < 16; ++col)
            line += (stmt.type(col) == db::ColumnType::Null ? "NULL" : stmt.raw_text(col)) + "|";
        out.push_back(line);
    }
    return out;
}

std::string integrity(db::Connection& conn) {
    db::Statement stmt(conn, "PRAGMA integrity_check");
    return stmt.step() ? stmt.raw_text(0) : "";
}

struct Snapshot {
    std::vector<std::string> schema;
    std::vector<std::string> rows;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(db::DbState& state) {
    return state.with([](db::Connection& conn) { return Snapshot{schema_of(conn), rows_of(conn)}; });
}

// A folder of `count` audio files in a few subfolders, a link to one of them (the same file twice
// in the walk) and a file that is no audio.
void fill_folder(const fs::path& root, int count) {
    for (int i = 0; i < count; ++i) touch(root / ("d" + std::to_string(i % 3)) / ("s" + std::to_string(i) + ".mp3"));
    touch(root / "cover.jpg");
    fs::create_symlink(root / "d0" / "s0.mp3", root / "again.mp3");
}

// A library whose table already holds an online song and a local favourite inside the folder.
struct StockedLibrary {
    TestApp t;
    fs::path root;
    db::MusicLibrary library;

    explicit StockedLibrary(int files) : root(t.dir.path() / "m") {
        fill_folder(root, files);
        library = services::add_music_library(*t.state, root.string(), std::nullopt);
        db::MusicTrack cloud;
        cloud.id = "cloud:7";
        cloud.source = "cloud";
        cloud.remote_id = "7";
        cloud.title = "Online";
        cloud.audio_url = "http://127.0.0.1:1/a.mp3";
        db::upsert_track(*t.state, cloud);
        db::MusicTrack mine;
        mine.id = "local:" + canon(root / "d1" / "s1.mp3");
        mine.source = "local";
        mine.title = "old title";
        mine.local_path = canon(root / "d1" / "s1.mp3");
        mine.is_favorited = true;
        db::upsert_track(*t.state, mine);
    }

    services::ScanMusicLibraryResult scan(std::size_t bulk_threshold, std::vector<Event>* events = nullptr) {
        services::ScanOptions options;
        options.batch_size = 16;
        options.bulk_threshold = bulk_threshold;
        return services::scan_music_library(
            *t.state, library.id,
            [&](const services::MusicScanProgress& p) {
                if (events) events->emplace_back(p.phase, p.current, p.total, p.message);
            },
            options);
    }
};

// The rows of another test's library as they read in this one: the paths differ in their
// temporary folder only.
std::vector<std::string> moved(std::vector<std::string> rows, const std::string& from, const std::string& to) {
    for (std::string& row : rows)
        for (std::size_t at; (at = row.find(from)) != std::string::npos;) row.replace(at, from.size(), to);
    return rows;
}

constexpr std::size_t kAlwaysAtOnce = 1;
constexpr std::size_t kNeverAtOnce = 1'000'000;

}  // namespace

TEST(ScanAllAtOnce, LeavesTheSameRowsIndexesAndEventsAsTheScanInBatches) {
    StockedLibrary at_once(40);
    StockedLibrary batched(40);
    std::vector<Event> at_once_events;
    std::vector<Event> batched_events;
    const auto before = settings(at_once.t);
    EXPECT_EQ(at_once.scan(kAlwaysAtOnce, &at_once_events).scanned, 41u);
    EXPECT_EQ(batched.scan(kNeverAtOnce, &batched_events).scanned, 41u);

    const Snapshot a = snapshot(*at_once.t.state);
    const Snapshot b = snapshot(*batched.t.state);
    EXPECT_EQ(a.schema, b.schema);
    const std::vector<std::string> expected =
        moved(b.rows, batched.t.dir.path().string(), at_once.t.dir.path().string());
    EXPECT_EQ(a.rows, expected);
    EXPECT_EQ(a.rows.size(), 41u);  // 40 files and the online song; the link leads to one of them
    EXPECT_EQ(at_once_events, batched_events);
    EXPECT_EQ(settings(at_once.t), before);

    // The rebuilt indexes hold every row, and the queries find rows through them.
    at_once.t.state->with([](db::Connection& conn) {
        EXPECT_EQ(integrity(conn), "ok");
        for (const char* index :
             {"idx_music_tracks_source", "idx_music_tracks_remote_id", "idx_music_tracks_library_id",
              "idx_music_tracks_title", "idx_music_tracks_local_path"}) {
            db::Statement count(conn, std::string("SELECT count(*) FROM music_tracks INDEXED BY ") + index);
            ASSERT_TRUE(count.step());
            EXPECT_EQ(count.integer(0), 41) << index;
        }
    });
    const auto favourite = db::find_track_by_id(*at_once.t.state, "local:" + canon(at_once.root / "d1" / "s1.mp3"));
    EXPECT_TRUE(favourite->is_favorited);
    EXPECT_EQ(favourite->title, "s1");
    EXPECT_EQ(favourite->library_id, at_once.library.id);
}

// After a scan the helper thread copies the write-ahead log into the database file by itself,
// with no later write: the file grows to hold every page the connection sees. (A connection that
// has read nothing yet does not know the log, so a checkpoint asked of it does nothing at all.)
class ScanCheckpoint : public testing::TestWithParam<std::size_t> {};

TEST_P(ScanCheckpoint, CopiesTheLogIntoTheDatabaseFile) {
    StockedLibrary l(120);
    const fs::path file = l.t.dir.path() / "app.db";
    l.scan(GetParam());
    const std::uintmax_t pages = l.t.state->with([](db::Connection& conn) {
        db::Statement count(conn, "PRAGMA page_count");
        db::Statement size(conn, "PRAGMA page_size");
        EXPECT_TRUE(count.step() && size.step());
        return static_cast<std::uintmax_t>(count.integer(0) * size.integer(0));
    });
    ASSERT_GT(pages, 4096u);
    // The copy runs on its own thread: waited for with a generous limit, never timed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::file_size(file) < pages && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fs::file_size(file), pages);
}

INSTANTIATE_TEST_SUITE_P(AllAtOnceAndInBatches, ScanCheckpoint, testing::Values(kAlwaysAtOnce, kNeverAtOnce));

// A write that fails once the indexes are gone ends the scan as a scan in batches ends: the same
// rows stay written, the indexes are all back and hold them, the same reports went out, and the
// folder is not stamped. RAISE(ABORT) fails one statement; RAISE(ROLLBACK) makes SQLite drop the
// open transaction itself, the dropped indexes with it.
class FailingScanAllAtOnce : public testing::TestWithParam<std::string> {};

TEST_P(FailingScanAllAtOnce, EndsAsTheScanInBatchesEnds) {
    StockedLibrary at_once(30);
    StockedLibrary batched(30);
    const auto settings_before = settings(at_once.t);
    for (StockedLibrary* l : {&at_once, &batched}) {
        l->t.state->with([&](db::Connection& conn) {
            conn.execute_batch(
                "CREATE TRIGGER fail_one BEFORE INSERT ON music_tracks WHEN NEW.title = 's17' BEGIN SELECT RAISE(" +
                GetParam() + ", 'disk says no'); END;");
        });
    }
    const Snapshot armed = snapshot(*at_once.t.state);
    std::vector<Event> at_once_events;
    std::vector<Event> batched_events;
    for (auto [l, threshold, events] :
         {std::tuple{&at_once, kAlwaysAtOnce, &at_once_events}, std::tuple{&batched, kNeverAtOnce, &batched_events}}) {
        try {
            (void)l->scan(threshold, events);
            FAIL() << "the scan succeeded";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Database);
            EXPECT_EQ(e.detail(), "disk says no");
        }
    }
    const Snapshot a = snapshot(*at_once.t.state);
    const Snapshot b = snapshot(*batched.t.state);
    EXPECT_EQ(a.schema, armed.schema);
    const std::vector<std::string> expected =
        moved(b.rows, batched.t.dir.path().string(), at_once.t.dir.path().string());
    EXPECT_EQ(a.rows, expected);
    EXPECT_GT(a.rows.size(), armed.rows.size());  // some files came before the failing one
    EXPECT_EQ(at_once_events, batched_events);
    const auto folder = db::find_library_by_id(*at_once.t.state, at_once.library.id);
    EXPECT_EQ(folder->track_count, 0);
    EXPECT_EQ(folder->last_scan_at, std::nullopt);
    EXPECT_EQ(settings(at_once.t), settings_before);

    at_once.t.state->with([&](db::Connection& conn) {
        EXPECT_FALSE(conn.in_transaction());
        EXPECT_EQ(integrity(conn), "ok");
        db::Statement count(conn, "SELECT count(*) FROM music_tracks INDEXED BY idx_music_tracks_title");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.integer(0), static_cast<std::int64_t>(a.rows.size()));
        conn.execute_batch("DROP TRIGGER fail_one");
    });
    // The next scan writes the rest.
    EXPECT_EQ(at_once.scan(kAlwaysAtOnce).scanned, 31u);
    EXPECT_EQ(snapshot(*at_once.t.state).rows.size(), 31u);  // 30 files and the online song
}

INSTANTIATE_TEST_SUITE_P(Raise, FailingScanAllAtOnce, testing::Values("ABORT", "ROLLBACK"));

// The process ends in the middle of the inserts, after the indexes were dropped: the next start
// finds the database as it was before the scan.
TEST(ScanAllAtOnceDeathTest, ProcessEndingMidScanLeavesTheDatabaseAsItWas) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const fs::path file = dir.path() / "app.db";
    const fs::path root = dir.path() / "m";
    fill_folder(root, 30);
    std::string library_id;
    Snapshot before;
    {
        auto conn = db::open_database(file.string());
        db::migrate(conn);
        db::DbState state(std::move(conn));
        touch(root / "first.mp3");
        library_id = services::add_music_library(state, root.string(), std::nullopt).id;
        db::MusicTrack cloud;
        cloud.id = "cloud:1";
        cloud.source = "cloud";
        cloud.title = "Online";
        db::upsert_track(state, cloud);
        // The function exists only in the process that scans.
        state.with([](db::Connection& conn) {
            conn.execute_batch(
                "CREATE TRIGGER end_here BEFORE INSERT ON music_tracks BEGIN SELECT end_process(); END;");
        });
        before = snapshot(state);
    }
    EXPECT_EXIT(
        {
            auto conn = db::open_database(file.string());
            sqlite3_create_function(
                conn.handle(), "end_process", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context*, int, sqlite3_value**) {
                    static int inserts = 0;
                    if (++inserts == 20) std::_Exit(3);
                },
                nullptr, nullptr);
            db::DbState state(std::move(conn));
            services::ScanOptions options;
            options.bulk_threshold = kAlwaysAtOnce;
            (void)services::scan_music_library(state, library_id, {}, options);
        },
        testing::ExitedWithCode(3), "");
    auto conn = db::open_database(file.string());
    db::DbState state(std::move(conn));
    EXPECT_EQ(snapshot(state), before);
    state.with([](db::Connection& c) { EXPECT_EQ(integrity(c), "ok"); });
}
