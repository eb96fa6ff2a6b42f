#pragma once
// The development service's HTTP side: routes of each API area, the request log, the scripted
// replies that tests queue, and the /__dev/ hooks that read and reset them.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devservice {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
    std::string method;
    std::string target;  ///< as sent: path and query, not decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> decrypted_body;  ///< for encrypted bodies the service could open
};

/// A reply a test queued for the next request of a path.
struct ScriptedReply {
    std::optional<std::string> method;  ///< none: any method
    int status = 200;
    std::string body;
    std::string content_type = "application/json;charset=utf-8";
    int delay_ms = 0;
    /// Bytes sent before the connection is dropped; Content-Length still promises the whole body.
    std::optional<std::size_t> cut_at;
    /// The body is sent this many times back to back, made up while sending (huge replies).
    std::size_t repeat = 1;
    /// Sent in chunks without a Content-Length, so that only the bytes tell its length.
    bool chunked = false;
    /// Extra reply headers (a redirect's Location, say).
    std::vector<std::pair<std::string, std::string>> headers;
};

class DevServer {
public:
    /// A route's handler; `request` indexes the request log (for note_decrypted).
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, std::size_t request)>;

    DevServer();

    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);

    /// Registers what POST /__dev/reset must clear or re-seed in an area's own state.
    void on_reset(std::function<void()> reset) { m_resets.push_back(std::move(reset)); }
    /// Adds a read-only hook GET /__dev/<name> answering with the JSON the function gives.
    void dev_view(const std::string& name, std::function<Json()> view);
    void note_decrypted(std::size_t request, std::string text);

    /// Binds 127.0.0.1:port (0: any free port) and returns the port; -1 on failure.
    int bind(int port);
    /// Serves until the process ends.
    void listen();

    static void reply(httplib::Response& res, const Json& value, int status = 200);

private:
    void route(const std::string& method, const std::string& pattern, Handler handler);
    std::size_t record(const httplib::Request& req);
    bool play_script(const httplib::Request& req, httplib::Response& res);
    void add_hooks();
    void add_fallbacks();

    httplib::Server m_http;
    std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, std::deque<ScriptedReply>> m_scripts;  // by path
    std::vector<std::function<void()>> m_resets;
};

/// e-mail codes, registration, login, logout and the profile.
void add_auth_api(DevServer& server);
/// The generated songs and their audio.
void add_catalog_api(DevServer& server);
/// The user's playlists with their songs and covers, the import from text, favourites and the
/// play history, kept per user.
void add_collections_api(DevServer& server);

/// The service's reply envelope {code, msg, data}.
Json envelope(int code, const std::string& msg, Json data = nullptr);
/// Lower-case hexadecimal text of bytes (tokens, file names).
std::string hex(const std::string& bytes);

/// The user id behind the request's "Bearer" token, or none for a missing or unknown token.
std::optional<std::int64_t> authorized_user(const httplib::Request& req);
/// Categories, catalog playlists, artists, ranking lists, song lists, search and getOrAddSong.
void add_catalog_list_api(DevServer& server);
/// The development update channel, from the files in `dir`.
void add_update_api(DevServer& server, const std::string& dir);
/// The build's development update channel (written by the build into dev_paths.cpp).
extern const char* const dev_update_dir;

}  // namespace devservice
