// Caching a 20 MB song through the real command table, against a plain `curl` download of the
// same address. Needs a running development service:
//   build/quillora-devservice --port 5599 &
//   build/bench/cache_bench --service http://127.0.0.1:5599 [--runs N] [--dir FOLDER]
// Each figure is the median of the runs; the files are removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "commands/dispatcher.hpp"
#include "database/config_table.hpp"
#include "database/schema.hpp"
#include "database/track_table.hpp"

// Passed to posix_spawn so that curl runs with this process's environment.
extern char** environ;

using namespace quillora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Drops every event the commands emit; the benchmark reads only each command's reply.
class NullSink final : public commands::EventSink {
public:
    void emit(std::string_view, const json::Ordered&) override {}
};

// Sorts a copy and takes the element at size/2, so an even count gives the upper of the two middle
// values: four runs of 10, 20, 30 and 40 ms give 30. Runs is at least 1, so the vectors it gets
// are never empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times the whole curl process, from spawn to its exit, and returns -1 only when it cannot be
// spawned.
double time_curl(const std::string& url, const fs::path& out) {
    std::string program = "/usr/bin/curl";
    std::string target = out.string();
    std::string address = url;
    // posix_spawn wants writable char pointers, so the path and address are copied into local
    // strings whose data() can be handed over.
    char* argv[] = {program.data(), const_cast<char*>("-s"), const_cast<char*>("-o"),
                    target.data(),  address.data(),          nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string service = "http://127.0.0.1:5504";
    fs::path dir = fs::temp_directory_path() / "quillora-cache-bench";
    int runs = 5;
    // Flags are read in flag and value pairs; a last flag without a value and any unknown flag are
    // passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--service") service = argv[i + 1];
        else if (arg == "--dir") dir = argv[i + 1];
        else if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    // Clearing the folder first keeps files of an earlier run out of this one.
    fs::remove_all(dir);
    fs::create_directories(dir / "files");
    NullSink sink;
    commands::Environment env;
    env.service.base_url = service;
    env.data_dir = [dir] { return std::optional<fs::path>(dir); };
    commands::AppContext context(env, sink);
    commands::Dispatcher dispatcher(commands::all_commands(), context);
    auto conn = db::open_database((dir / "app.db").string());
    db::migrate(conn);
    auto state = std::make_shared<db::DbState>(std::move(conn), nullptr);
    context.manage(state);
    // The download folder lies inside the bench folder, so everything the command writes is
    // removed with it at the end.
    db::upsert_config_value(*state, "download_dir", (dir / "files").string());
    db::MusicTrack track;
    track.id = "cloud:long";
    track.source = "cloud";
    track.title = "long";
    track.audio_url = "/resource/long/audio.wav";
    // The command is asked for this row by its id, and its audio_url is the same path that url
    // below appends to the service address, so curl and the command fetch one resource.
    db::upsert_track(*state, track);

    const std::string url = service + "/resource/long/audio.wav";
    (void)time_curl(url, dir / "warm.wav");  // the service builds the song on its first request
    std::vector<double> curl_ms;
    std::vector<double> cache_ms;
    for (int run = 0; run < runs; ++run) {
        curl_ms.push_back(time_curl(url, dir / "curl.wav"));
        const auto start = Clock::now();
        std::promise<commands::Reply> done;
        auto answer = done.get_future();
        // The promise lets the loop block until the reply arrives, whether the callback runs
        // inside invoke or later.
        dispatcher.invoke("cache_cloud_track", json::Node::from_json(json::Ordered{{"trackId", "cloud:long"}}),
                          [&done](commands::Reply r) { done.set_value(std::move(r)); });
        const commands::Reply reply = answer.get();
        cache_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (reply.kind != commands::Reply::Kind::Ok) {
            std::fprintf(stderr, "cache_cloud_track failed: %s\n", reply.body.c_str());
            return 1;
        }
    }
    // The size comes from the last curl download.
    const auto bytes = fs::file_size(dir / "curl.wav");
    std::printf("song: %ju bytes, %d runs\n", static_cast<std::uintmax_t>(bytes), runs);
    std::printf("curl:              %.1f ms\n", median(curl_ms));
    std::printf("cache_cloud_track: %.1f ms\n", median(cache_ms));
    fs::remove_all(dir);
    return 0;
}
