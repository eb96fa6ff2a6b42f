// Folder scan and local list throughput, measured through the real command table.
//
// For each tree size and shape (files a folder) the program builds a tree of artist and album
// folders, each album holding its audio files and a cover image, warms the file system cache with
// a bare `find`, and then times:
//   find         /usr/bin/find ROOT -type f, the floor for any walk of the tree
//   same rows    bench/scan_floor.c: a plain program that walks the tree and loads the rows a first
//                scan stores into the same schema through SQLite's C API (one transaction, one
//                prepared statement), the floor of the first scan; its rows are checked against
//                the scan's
//   walk         the scan's walk alone (collect_audio_files)
//   first scan   scan_music_library into an empty database
//   rescan       scan_music_library again over the stored rows
//   list         list_local_tracks (availability check and JSON answer included)
//   search       search_local_tracks with a keyword that every track matches
//   downloaded   list_downloaded_tracks (every scanned track has its file), the storage page's first list
// Each figure is the median of several runs, and each tree's figures end with a line that gives
// the scans as multiples of `find` and the first scan as a multiple of the same rows. Usage:
//   library_bench [--dir FOLDER] [--sizes 20000,50000] [--shapes 200,12] [--runs N] [--steps scan,list,...]
//                 [--floor PROGRAM]
// PROGRAM is scan_floor (the one built beside this program unless given).
// FOLDER must be on a disk-backed file system; the trees are removed afterwards. --steps times
// only the named steps (find, walk, floor, scan, rescan, list, search, downloaded), for a profiler run on one of
// them; the first scan always runs, since the lists need its rows.
//
// For timing whole processes against `find` with an outside tool:
//   library_bench --make-tree N FOLDER [PER_FOLDER]
//                                        writes the tree of N files, PER_FOLDER a folder (200
//                                        unless given), into FOLDER and exits
//   library_bench --scan-once FOLDER     scans FOLDER into a new empty database (in a temporary
//                                        folder beside it, removed afterwards) and exits
//   library_bench --floor-template FOLDER DATABASE
//                                        writes the empty database that scan_floor copies for
//                                        FOLDER (the schema and the folder's row), and prints
//                                        scan_floor's last two arguments: the folder's path and id

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/dispatcher.hpp"
#include "database/schema.hpp"
#include "database/sqlite.hpp"
#include "services/library_scan.hpp"

extern char** environ;

using namespace quillora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class CountingSink final : public commands::EventSink {
public:
    void emit(std::string_view, const json::Ordered&) override { ++count; }
    std::size_t count = 0;
};

// One application over a fresh database in `dir`, with the real command table.
struct App {
    CountingSink sink;
    commands::AppContext context;
    commands::Dispatcher dispatcher;

    explicit App(const fs::path& db_path)
        : context(commands::Environment{}, sink), dispatcher(commands::all_commands(), context) {
        auto conn = db::open_database(db_path.string());
        db::migrate(conn);
        context.manage(std::make_shared<db::DbState>(std::move(conn)));
    }

    json::Ordered call(const std::string& name, const json::Ordered& args, std::size_t* body_bytes = nullptr) {
        commands::Reply reply{commands::Reply::Kind::Error, ""};
        dispatcher.invoke(name, json::Node::from_json(args), [&](commands::Reply r) { reply = std::move(r); });
        if (reply.kind != commands::Reply::Kind::Ok) {
            std::cerr << name << " failed: " << reply.body << "\n";
            std::exit(1);
        }
        if (body_bytes) {
            *body_bytes = reply.body.size();
            return nullptr;  // the list answers are large; the caller only needs their size
        }
        return json::Ordered::parse(reply.body);
    }
};

struct Tree {
    fs::path root;
    std::size_t files = 0;
    std::size_t audio = 0;
};

// Artist folders holding album folders, `per_folder` files in each album: a cover image and audio
// files with the usual extensions in mixed letter case.
Tree make_tree(const fs::path& root, std::size_t count, std::size_t per_folder) {
    static const char* kAudio[] = {"mp3", "flac", "MP3", "m4a", "ogg", "wav", "aac"};
    per_folder = std::max<std::size_t>(2, per_folder);
    const std::size_t albums = (count + per_folder - 1) / per_folder;
    const auto fanout = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(albums))));
    Tree tree{root, count, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t album = i / per_folder;
        const std::size_t slot = i % per_folder;
        const fs::path folder =
            root / ("Artist " + std::to_string(album / fanout)) / ("Album " + std::to_string(album % fanout));
        if (slot == 0) fs::create_directories(folder);
        const bool audio = slot + 1 < per_folder;
        tree.audio += audio;
        const fs::path file =
            folder / (audio ? std::to_string(slot + 1) + " Track " + std::to_string(i) + " - Song." + kAudio[i % 7]
                            : std::string("cover.jpg"));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(file.c_str());
            std::exit(1);
        }
        ::close(fd);
    }
    return tree;
}

// Runs a program with its output thrown away and waits for it; a failure ends the benchmark.
void run_quietly(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::cerr << "cannot run " << args[0] << "\n";
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << args[0] << " failed\n";
        std::exit(1);
    }
}

void run_find(const fs::path& root) { run_quietly({"/usr/bin/find", root.string(), "-type", "f"}); }

// What both loads store for each file, in one text, so that the floor's rows can be checked
// against the scan's (the time stamps aside).
std::string stored_rows(const fs::path& db_path) {
    auto conn = db::open_database(db_path.string());
    db::Statement stmt(conn,
                       "SELECT id, source, ifnull(remote_id, '-'), library_id, title, ifnull(artist_name, '-'), "
                       "ifnull(album, '-'), ifnull(duration, '-'), ifnull(cover_url, '-'), ifnull(lyric, '-'), "
                       "ifnull(lyric_url, '-'), ifnull(audio_url, '-'), local_path, ifnull(file_hash, '-'), "
                       "is_available, is_favorited FROM music_tracks ORDER BY id");
    std::string out;
    while (stmt.step()) {
        for (int col = 0; col < 16; ++col) out.append(stmt.raw_text(col)).push_back('|');
        out.push_back('\n');
    }
    db::Statement library(conn, "SELECT id || '|' || track_count FROM music_libraries");
    while (library.step()) out.append(library.raw_text(0)).push_back('\n');
    return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double time_runs(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup) setup();
        const auto start = Clock::now();
        body();
        times.push_back(seconds_since(start));
    }
    return median(times);
}

void row(const std::string& what, std::size_t items, double seconds, double find_seconds) {
    char line[200];
    std::snprintf(line, sizeof line, "| %-10s | %8.1f ms | %10.0f /s | %6.2f x find |", what.c_str(), seconds * 1000,
                  static_cast<double>(items) / seconds, seconds / find_seconds);
    std::cout << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "--make-tree") {
        const Tree tree = make_tree(argv[3], std::stoul(argv[2]), argc == 5 ? std::stoul(argv[4]) : 200);
        std::cout << tree.files << " files, " << tree.audio << " audio\n";
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--scan-once") {
        const fs::path root = fs::absolute(argv[2]);
        const fs::path work = root.parent_path() / ("scan-once-" + std::to_string(::getpid()));
        fs::create_directories(work);
        std::size_t scanned = 0;
        {
            App app(work / "app.db");
            const auto id = app.call("add_music_library", {{"path", root.string()}})["id"].get<std::string>();
            scanned = app.call("scan_music_library", {{"libraryId", id}})["scanned"].get<std::size_t>();
        }
        fs::remove_all(work);
        return scanned > 0 ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--floor-template") {
        App app(argv[3]);
        const json::Ordered library = app.call("add_music_library", {{"path", fs::absolute(argv[2]).string()}});
        std::cout << library["path"].get<std::string>() << " " << library["id"].get<std::string>() << "\n";
        return 0;
    }
    fs::path base = fs::current_path() / "quillora-bench-data";
    std::vector<std::size_t> sizes = {20000, 50000};
    std::vector<std::size_t> shapes = {200, 12};
    int runs = 5;
#ifdef QUILLORA_SCAN_FLOOR
    std::string floor_program = QUILLORA_SCAN_FLOOR;
#else
    std::string floor_program;
#endif
    std::string steps = "find,walk,floor,scan,rescan,list,search,downloaded";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dir") {
            base = argv[i + 1];
        } else if (flag == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--steps") {
            steps = argv[i + 1];
        } else if (flag == "--floor") {
            floor_program = argv[i + 1];
        } else if (flag == "--sizes" || flag == "--shapes") {
            std::vector<std::size_t>& into = flag == "--sizes" ? sizes : shapes;
            into.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) into.push_back(std::stoul(item));
        } else {
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }

    for (const auto& [count, per_folder] : [&] {
             std::vector<std::pair<std::size_t, std::size_t>> trees;
             for (std::size_t count : sizes)
                 for (std::size_t per_folder : shapes) trees.emplace_back(count, per_folder);
             return trees;
         }()) {
        const fs::path work = base / (std::to_string(count) + "-" + std::to_string(per_folder));
        fs::remove_all(work);
        fs::create_directories(work);
        const Tree tree = make_tree(work / "music", count, per_folder);
        run_find(tree.root);  // warm the cache

        const auto wanted = [&](std::string_view step) {
            return ("," + steps + ",").find("," + std::string(step) + ",") != std::string::npos;
        };
        const auto timed = [&](std::string_view step, int n, const std::function<void()>& setup,
                               const std::function<void()>& body) {
            return wanted(step) ? time_runs(n, setup, body) : 0.0;
        };
        const double find_s = time_runs(runs, {}, [&] { run_find(tree.root); });
        const double walk_s = timed("walk", runs, {}, [&] { (void)services::collect_audio_files(tree.root.string()); });

        std::unique_ptr<App> app;
        std::string library_id;
        int db_serial = 0;
        const auto fresh_app = [&] {
            app.reset();
            const fs::path db_path = work / ("app-" + std::to_string(db_serial++) + ".db");
            app = std::make_unique<App>(db_path);
            library_id = app->call("add_music_library", {{"path", tree.root.string()}})["id"].get<std::string>();
        };
        std::size_t scanned = 0;
        const auto scan = [&] {
            scanned = app->call("scan_music_library", {{"libraryId", library_id}})["scanned"].get<std::size_t>();
        };
        const double first_s = time_runs(wanted("scan") ? std::max(1, runs / 2 + 1) : 1, fresh_app, scan);

        // The floor loads into a copy of an empty database that the migrations made, holding the
        // folder's row as the scan's does.
        double floor_s = 0;
        if (wanted("floor") && !floor_program.empty()) {
            const fs::path template_db = work / "template.db";
            std::string root_path;
            {
                App empty(template_db);
                const json::Ordered library = empty.call("add_music_library", {{"path", tree.root.string()}});
                root_path = library["path"].get<std::string>();
            }
            const fs::path floor_db = work / "floor.db";
            const auto clear_floor = [&] {
                for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(floor_db.string() + suffix);
            };
            floor_s = time_runs(std::max(1, runs / 2 + 1), clear_floor, [&] {
                run_quietly({floor_program, template_db.string(), floor_db.string(), root_path, library_id});
            });
            if (stored_rows(floor_db) != stored_rows(work / ("app-" + std::to_string(db_serial - 1) + ".db"))) {
                std::cerr << "the floor's rows differ from the scan's\n";
                return 1;
            }
            clear_floor();
        }
        const double rescan_s = timed("rescan", runs, {}, scan);
        std::size_t list_bytes = 0;
        const double list_s =
            timed("list", runs, {}, [&] { app->call("list_local_tracks", json::Ordered::object(), &list_bytes); });
        std::size_t search_bytes = 0;
        const double search_s = timed("search", runs, {}, [&] {
            app->call("search_local_tracks", {{"keyword", "song"}}, &search_bytes);
        });
        std::size_t downloaded_bytes = 0;
        const double downloaded_s = timed("downloaded", runs, {}, [&] {
            app->call("list_downloaded_tracks", json::Ordered::object(), &downloaded_bytes);
        });

        std::cout << "\n"
                  << count << " files, " << per_folder << " a folder (" << tree.audio << " audio, " << scanned
                  << " scanned), median of " << runs << " runs; list answer " << list_bytes / 1024
                  << " KiB, search answer " << search_bytes / 1024 << " KiB, downloaded answer "
                  << downloaded_bytes / 1024 << " KiB\n";
        std::cout << "| step       |       time |   throughput | vs. find      |\n";
        std::cout << "|------------|------------|--------------|---------------|\n";
        row("find", count, find_s, find_s);
        row("walk", count, walk_s, find_s);
        row("same rows", count, floor_s, find_s);
        row("first scan", count, first_s, find_s);
        row("rescan", count, rescan_s, find_s);
        row("list", scanned, list_s, find_s);
        row("search", scanned, search_s, find_s);
        row("downloaded", scanned, downloaded_s, find_s);
        char summary[300];
        std::snprintf(summary, sizeof summary,
                      "%zu files, %zu a folder: find %.1f ms, same rows through SQLite %.1f ms, first scan %.1f ms "
                      "(%.2f x find, %.2f x the same rows), rescan %.1f ms (%.2f x find)",
                      count, per_folder, find_s * 1000, floor_s * 1000, first_s * 1000, first_s / find_s,
                      floor_s > 0 ? first_s / floor_s : 0.0, rescan_s * 1000, rescan_s / find_s);
        std::cout << summary << "\n";
        app.reset();
        fs::remove_all(work);
    }
    fs::remove_all(base);
    return 0;
}
