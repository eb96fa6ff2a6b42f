// What a save of the player's position costs while a song plays, through the real command table
// and a database file on disk, for queues of several lengths. The page saves the position every
// five seconds; while its queue is the one saved last it sends the snapshot alone
// (save_player_snapshot), and the whole queue with it (save_play_queue) only after a change.
//
// For each queue length the program stores that many tracks, saves them as the queue once, and
// then times, each as the median of its rounds:
//   snapshot alone   save_player_snapshot with a new position, the queue unchanged
//   whole queue      save_play_queue with the same queue and a new position (what every position
//                    save wrote before the page sent the queue only after a change)
// Each save's time runs from the argument's JSON text to the answer (the host hands the body to
// the dispatcher the same way). Bytes written are the process's own write_bytes of /proc/self/io
// across the save (the database, its log and its index file, checkpoints included), per save:
// the median and the largest. Usage:
//   queue_save_bench [--dir FOLDER] [--sizes 5000,50000] [--rounds N]
// FOLDER must be on a disk-backed file system; what the program writes there is removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "database/schema.hpp"
#include "database/sqlite.hpp"

using namespace quillora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class NoEvents final : public commands::EventSink {
public:
    void emit(std::string_view, const json::Ordered&) override {}
};

struct App {
    NoEvents sink;
    commands::AppContext context;
    commands::Dispatcher dispatcher;
    std::shared_ptr<db::DbState> state;

    explicit App(const fs::path& db_path)
        : context(commands::Environment{}, sink), dispatcher(commands::all_commands(), context) {
        auto conn = db::open_database(db_path.string());
        db::migrate(conn);
        state = std::make_shared<db::DbState>(std::move(conn));
        context.manage(state);
    }

    // The command with its arguments as the JSON text the page sends.
    std::string call(const std::string& name, const std::string& args) {
        commands::Reply reply{commands::Reply::Kind::Error, ""};
        dispatcher.invoke(name, json::parse(args), [&](commands::Reply r) { reply = std::move(r); });
        if (reply.kind != commands::Reply::Kind::Ok) {
            std::cerr << name << " failed: " << reply.body << "\n";
            std::exit(1);
        }
        return reply.body;
    }
};

// The process's bytes sent to storage so far.
long long write_bytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:") return value;
    std::cerr << "no write_bytes in /proc/self/io\n";
    std::exit(1);
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Local tracks as a scan stores them, with paths of a usual length.
std::vector<std::string> store_tracks(App& app, std::size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    app.state->with([&](db::Connection& conn) {
        db::in_transaction(conn, [&] {
            db::Statement insert(conn,
                                 "INSERT INTO music_tracks (id, source, title, artist_name, album, local_path) "
                                 "VALUES (?1, 'local', ?2, ?3, ?4, ?5)");
            for (std::size_t i = 0; i < count; ++i) {
                const std::string artist = "Artist " + std::to_string(i / 200);
                const std::string album = "Album " + std::to_string(i / 12);
                const std::string title = std::to_string(i % 12 + 1) + " Track " + std::to_string(i);
                const std::string path = "/home/listener/Music/" + artist + "/" + album + "/" + title + " - Song.mp3";
                ids.push_back("local:" + path);
                insert.reset();
                insert.bind(1, std::string_view(ids.back()))
                    .bind(2, std::string_view(title))
                    .bind(3, std::string_view(artist))
                    .bind(4, std::string_view(album))
                    .bind(5, std::string_view(path));
                insert.run();
            }
        });
    });
    return ids;
}

std::string snapshot_json(const std::string& current, double position) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers,
                  R"(,"currentIndex":0,"playMode":"sequence","volume":0.8,"currentTime":%.3f})", position);
    return R"({"currentTrackId":)" + json::Ordered(current).dump() + numbers;
}

struct Figures {
    double median_ms = 0;
    double max_ms = 0;
    long long median_bytes = 0;
    long long max_bytes = 0;
    std::size_t body_bytes = 0;
};

Figures time_saves(int rounds, const std::function<std::size_t(int)>& save) {
    std::vector<double> times;
    std::vector<long long> bytes;
    Figures out;
    for (int i = 0; i < rounds; ++i) {
        const long long before = write_bytes();
        const auto start = Clock::now();
        out.body_bytes = save(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bytes.push_back(write_bytes() - before);
    }
    out.median_ms = median(times);
    out.max_ms = *std::max_element(times.begin(), times.end());
    out.median_bytes = median(bytes);
    out.max_bytes = *std::max_element(bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path base = fs::current_path() / "quillora-queue-bench";
    std::vector<std::size_t> sizes = {5000, 50000};
    int rounds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dir") {
            base = argv[i + 1];
        } else if (flag == "--rounds") {
            rounds = std::max(3, std::atoi(argv[i + 1]));
        } else if (flag == "--sizes") {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
        } else {
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }
    if (write_bytes() < 0) return 1;

    for (const std::size_t count : sizes) {
        const fs::path work = base / std::to_string(count);
        fs::remove_all(work);
        fs::create_directories(work);
        {
            App app(work / "app.db");
            const std::vector<std::string> ids = store_tracks(app, count);
            std::string queue = "[";
            for (const std::string& id : ids) queue += (queue.size() > 1 ? "," : "") + json::Ordered(id).dump();
            queue += "]";
            const auto whole = [&](double position) {
                return R"({"input":{"queueTrackIds":)" + queue + R"(,"snapshot":)" + snapshot_json(ids[0], position) +
                       "}}";
            };
            app.call("save_play_queue", whole(0));
            const std::string loaded = app.call("load_play_queue", "{}");

            // Alternating, so that both meet the same state of the log and the machine.
            double position = 0;
            Figures alone_figures, whole_figures;
            std::vector<Figures> alone_runs, whole_runs;
            for (int turn = 0; turn < 3; ++turn) {
                alone_runs.push_back(time_saves(rounds, [&](int) {
                    const std::string args = R"({"input":)" + snapshot_json(ids[0], position += 5) + "}";
                    app.call("save_player_snapshot", args);
                    return args.size();
                }));
                whole_runs.push_back(time_saves(std::max(3, rounds / 6), [&](int) {
                    const std::string args = whole(position += 5);
                    app.call("save_play_queue", args);
                    return args.size();
                }));
            }
            const auto pick = [](const std::vector<Figures>& runs) {
                // The turn with the median time, and the largest figures of all turns.
                std::vector<Figures> sorted = runs;
                std::sort(sorted.begin(), sorted.end(),
                          [](const Figures& a, const Figures& b) { return a.median_ms < b.median_ms; });
                Figures out = sorted[sorted.size() / 2];
                for (const Figures& f : runs) {
                    out.max_ms = std::max(out.max_ms, f.max_ms);
                    out.max_bytes = std::max(out.max_bytes, f.max_bytes);
                }
                return out;
            };
            alone_figures = pick(alone_runs);
            whole_figures = pick(whole_runs);

            // The snapshot alone leaves the queue as it was: the next start loads the same tracks.
            const std::string after = app.call("load_play_queue", "{}");
            const auto queue_part = [](const std::string& answer) {
                return answer.substr(0, answer.rfind("\"snapshot\""));
            };
            if (queue_part(after) != queue_part(loaded)) {
                std::cerr << "the loaded queue changed after position saves\n";
                return 1;
            }

            const auto line = [&](const char* what, const Figures& f) {
                char text[320];
                std::snprintf(text, sizeof text,
                              "queue of %zu, position save, %s: median %.3f ms (largest %.3f ms), written "
                              "median %.1f KiB (largest %.1f KiB), body %.1f KiB",
                              count, what, f.median_ms, f.max_ms, static_cast<double>(f.median_bytes) / 1024,
                              static_cast<double>(f.max_bytes) / 1024, static_cast<double>(f.body_bytes) / 1024);
                std::cout << text << "\n";
            };
            line("snapshot alone", alone_figures);
            line("whole queue", whole_figures);
        }
        fs::remove_all(work);
    }
    fs::remove_all(base);
    return 0;
}
