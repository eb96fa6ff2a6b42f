// The "updater" plugin: checks the update endpoints for a newer version, downloads its package
// with progress events into a new file beside the installed program, verifies the package's
// minisign signature and the version it names, and renames the file over the installed program.
// The page restarts the program afterwards through the process plugin.
//
//   check                  -> null, or the UpdateInfo {rid, currentVersion, version, date, body, rawJson}
//   download {rid}         -> null; the verified package is kept with the update
//   install {rid}          -> null; installs what download kept
//   download_and_install {rid}
//
// Network work runs on a thread of its own per request, never on the main thread. What a
// killed run left beside the installed program is removed when the plugin starts and before
// each download.
#include <chrono>
#include <mutex>
#include <thread>

#include "core/app_error.hpp"
#include "platform/page_events.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"
#include "platform/plugins/updater.hpp"
#include "services/http_client.hpp"

namespace quillora::platform {

namespace {

using commands::Reply;

// Limit on a whole package transfer, set as the HTTP client's total timeout.
constexpr auto kPackageTimeout = std::chrono::minutes(30);

// A found update, held by the page through its resource id.
class UpdateResource final : public Resource {
public:
    explicit UpdateResource(UpdateRelease release) : release(std::move(release)) {}
    // Set once at construction and const, so threads read it without taking the mutex.
    const UpdateRelease release;

    // Guards busy and verified, which the background threads of separate requests read and write.
    std::mutex mutex;
    bool busy = false;                         ///< a download or install is running
    std::shared_ptr<PendingProgram> verified;  ///< the downloaded package, once its signature held
};

// Shared state of the plugin, held through a shared_ptr that every request's background thread
// copies, so it stays alive while any such thread runs.
struct Core {
    UpdaterSettings settings;
    ResourceTable& resources;
    commands::EventSink& events;

    // Tries the endpoints in order and the first that answers decides: a 204, or a release no
    // newer than the running one (equal included), gives null, and a newer release becomes a
    // resource. Only an endpoint that fails passes the question on to the next; when all fail
    // their messages are joined, as "a: msg; b: msg".
    json::Ordered check() {
        const auto current = parse_semver(settings.current_version);
        if (!current)
            throw PluginError("the running version " + settings.current_version + " is not a semantic version");
        if (settings.endpoints.empty()) throw PluginError("update check failed: no update endpoint is configured");
        std::string failures;
        for (const std::string& endpoint : settings.endpoints) {
            try {
                auto release = fetch_manifest(endpoint);
                if (!release) return nullptr;
                // The dereference holds because parse_update_manifest already refused a version
                // that does not parse.
                if (*parse_semver(release->version) <= *current) return nullptr;
                return record(std::move(*release));
            } catch (const PluginError& e) {
                failures += (failures.empty() ? "" : "; ") + endpoint + ": " + e.what();
            }
        }
        throw PluginError("update check failed: " + failures);
    }

    // The release an endpoint offers; none when it answers 204 No Content (nothing to offer).
    std::optional<UpdateRelease> fetch_manifest(const std::string& endpoint) {
        // Declared outside the try so that it outlives the client's scope.
        services::HttpResponse response;
        try {
            services::HttpClient client;
            client.header("Accept", "application/json");
            response = client.send("GET", endpoint, std::nullopt);
        } catch (const AppError& e) {
            // Client errors become PluginError here because check() catches only PluginError when
            // moving on to the next endpoint.
            throw PluginError(e.detail());
        }
        // A failed body read is reported before the status is looked at, even for 204 or another
        // 2xx status.
        if (response.body_error) throw PluginError(response.body_error->detail());
        if (response.status == 204) return std::nullopt;
        if (response.status < 200 || response.status > 299)
            throw PluginError("the endpoint answered " + services::status_text(response.status));
        return parse_update_manifest(response.bytes, settings.target);
    }

    // Stores the release in the resource table and returns its id with the page-facing fields;
    // later download and install requests find the release by that id.
    json::Ordered record(UpdateRelease release) {
        auto resource = std::make_shared<UpdateResource>(std::move(release));
        const UpdateRelease& r = resource->release;
        const std::uint32_t rid = resources.add(resource);
        return records::value_of(UpdateInfo{rid, settings.current_version, r.version, r.pub_date, r.notes, r.raw});
    }

    std::shared_ptr<UpdateResource> update(std::int64_t rid) {
        // The range test comes before the narrowing cast, so a negative id or one above UINT32_MAX
        // is refused instead of wrapping, as 4294967297 would to 1. A null result from the table
        // is also reported as an invalid id.
        auto resource =
            rid >= 0 && rid <= UINT32_MAX ? resources.get<UpdateResource>(static_cast<std::uint32_t>(rid)) : nullptr;
        if (!resource) throw PluginError("resource id " + std::to_string(rid) + " is invalid");
        return resource;
    }

    // All phases go out under the one download event name, told apart by event and tagged with the
    // resource id.
    void emit(std::uint32_t rid, std::string_view event, std::optional<json::Ordered> data) {
        events.emit(kUpdaterDownloadEvent, update_download_payload(rid, event, std::move(data)));
    }

    // The signature's own word on the version, checked before anything is downloaded: it must
    // name the version the (unsigned) manifest offers, and that must be newer than this one.
    void check_signed_version(const MinisignSignature& signature, const UpdateRelease& release) const {
        // Throws unless the global signature holds, so the version below comes from signed text.
        const std::string comment = signature.trusted_comment();
        const auto version = trusted_comment_version(comment);
        if (!version)
            throw PluginError("the update's signature names no version (its trusted comment is \"" + comment +
                              "\"), so the package is not installed");
        // Exact string comparison: "1.2.0" and "1.2.0+b" differ here although they order equal.
        if (*version != release.version)
            throw PluginError("the update's signature is for version " + *version + ", not for the offered " +
                              release.version + ", so the package is not installed");
        const auto signed_version = parse_semver(*version);
        const auto current = parse_semver(settings.current_version);
        if (!signed_version || !current || *signed_version <= *current)
            throw PluginError("the signed version " + *version + " is not newer than the running version " +
                              settings.current_version + ", so the package is not installed");
    }

    // Downloads the package with progress events into a new file beside the installed program
    // and returns it once its signature holds.
    std::shared_ptr<PendingProgram> download(std::uint32_t rid, const UpdateRelease& release) {
        // The signature, its key id and its signed version are checked before any network access,
        // so a bad signature costs no download.
        const MinisignSignature signature(release.signature, settings.pubkey);
        check_signed_version(signature, release);
        // The message names the manifest's size when that is within the limit, otherwise the limit
        // itself: a stated size of 1000 bytes gives "larger than the 1000 bytes the manifest
        // states".
        const auto too_large = [&] {
            return PluginError("the update package is larger than " +
                               (release.size && *release.size <= kMaxPackageBytes
                                    ? "the " + std::to_string(*release.size) + " bytes the manifest states"
                                    : "the limit of " + services::byte_count_text(kMaxPackageBytes)) +
                               ", so it is not installed");
        };
        if (release.size && *release.size > kMaxPackageBytes) throw too_large();
        if (settings.install_path.empty())
            throw PluginError("the installed program cannot be found, so the update cannot be installed");
        auto package = std::make_shared<PendingProgram>(settings.install_path);

        // Records whether the started event went out, so it is sent exactly once.
        bool started = false;
        auto start = [&](std::optional<std::uint64_t> length) {
            started = true;
            emit(rid, kUpdateStarted, records::value_of(UpdateStarted{length}));
        };
        std::optional<PluginError> write_error;
        services::HttpResponse response;
        // Optional and declared outside the try so the catch block can still ask whether the body
        // hit the stream limit; emplacing inside the try also brings a constructor failure into
        // that catch.
        std::optional<services::HttpClient> client;
        try {
            client.emplace();
            services::HttpTimeouts limits;
            limits.total = kPackageTimeout;
            // The stream limit is the manifest's size when given, otherwise the global maximum, so
            // a body longer than either ends as body_too_large.
            client->time_limits(limits).stream_limit(release.size.value_or(kMaxPackageBytes));
            client->on_stream_start([&](const services::StreamStart& s) { start(s.length); });
            // A write failure is stored and the callback returns false to stop the stream; the
            // stored error is thrown after the status test, so a bad status is reported first.
            client->stream_body_to([&](std::string_view piece) {
                try {
                    package->write(piece);
                } catch (const PluginError& e) {
                    write_error = e;
                    return false;
                }
                // Each progress event carries the size of one piece, not a running total.
                emit(rid, kUpdateProgress, records::value_of(UpdateProgress{piece.size()}));
                return true;
            });
            response = client->send("GET", release.url, std::nullopt);
        } catch (const AppError& e) {
            if (client && client->body_too_large()) throw too_large();
            throw PluginError("the update package could not be downloaded: " + e.detail());
        }
        if (response.status < 200 || response.status > 299)
            throw PluginError("the update package could not be downloaded: " + release.url + " answered " +
                              services::status_text(response.status));
        // Failures are reported in this order: HTTP status, write error, body error, size
        // mismatch.
        if (write_error) throw *write_error;
        if (response.body_error)
            throw PluginError("the update package could not be downloaded whole: " + response.body_error->detail());
        if (release.size && package->size() != *release.size)
            throw PluginError("the update package has " + std::to_string(package->size()) + " bytes, not the " +
                              std::to_string(*release.size) + " the manifest states, so it is not installed");
        // A body that arrived without a stream start still gets a started event with length 0, so
        // the page always sees started before finished.
        if (!started) start(std::uint64_t{0});
        emit(rid, kUpdateFinished, std::nullopt);
        // The finished event only marks the end of the transfer; verification of the written file
        // follows and may still throw, in which case the package is not returned.
        signature.verify_file(package->fd());
        return package;
    }
};

// Marks an update busy for the life of one download or install.
class BusyGuard {
public:
    // When busy is already set the constructor throws before the guard exists, so its destructor
    // does not run and the running operation keeps its flag.
    explicit BusyGuard(std::shared_ptr<UpdateResource> update) : m_update(std::move(update)) {
        std::lock_guard guard(m_update->mutex);
        if (m_update->busy) throw PluginError("this update is already being downloaded or installed");
        m_update->busy = true;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    ~BusyGuard() {
        std::lock_guard guard(m_update->mutex);
        m_update->busy = false;
    }

private:
    std::shared_ptr<UpdateResource> m_update;
};

class UpdaterPlugin final : public TablePlugin {
public:
    UpdaterPlugin(UpdaterSettings settings, ResourceTable& resources, commands::EventSink& events)
        : TablePlugin("updater"), m_core(std::make_shared<Core>(Core{std::move(settings), resources, events})) {
        remove_stale_update_files(m_core->settings.install_path);
        add_async("check", [core = m_core](const PluginArgs&, const Caller&, std::function<void(Reply)> done) {
            in_background(std::move(done), [core] { return core->check(); });
        });
        add_async("download", [core = m_core](const PluginArgs& a, const Caller&, std::function<void(Reply)> done) {
            // The resource is looked up on the calling thread, so an invalid id fails before any
            // thread is started.
            auto update = core->update(a.integer("rid"));
            // The cast stays in range because update() accepted this id.
            const auto rid = static_cast<std::uint32_t>(a.integer("rid"));
            in_background(std::move(done), [core, update, rid] {
                BusyGuard busy(update);
                {
                    // A new download replaces what an earlier one kept.
                    std::lock_guard guard(update->mutex);
                    // Reset before downloading, so a download that fails leaves no earlier package
                    // behind to install.
                    update->verified.reset();
                }
                // The mutex is not held during the download; the busy flag alone keeps other
                // downloads and installs of this update out.
                auto package = core->download(rid, update->release);
                std::lock_guard guard(update->mutex);
                update->verified = std::move(package);
                return json::Ordered(nullptr);
            });
        });
        add_async("install", [core = m_core](const PluginArgs& a, const Caller&, std::function<void(Reply)> done) {
            auto update = core->update(a.integer("rid"));
            in_background(std::move(done), [core, update] {
                BusyGuard busy(update);
                std::shared_ptr<PendingProgram> package;
                {
                    std::lock_guard guard(update->mutex);
                    package = std::exchange(update->verified, nullptr);
                }
                // The exchange empties verified, so each downloaded package is installed at most
                // once; a second install reports that nothing has been downloaded.
                if (!package) throw PluginError("this update has not been downloaded yet");
                package->commit();
                return json::Ordered(nullptr);
            });
        });
        add_async("download_and_install",
                  [core = m_core](const PluginArgs& a, const Caller&, std::function<void(Reply)> done) {
                      auto update = core->update(a.integer("rid"));
                      const auto rid = static_cast<std::uint32_t>(a.integer("rid"));
                      in_background(std::move(done), [core, update, rid] {
                          BusyGuard busy(update);
                          // The package goes straight to commit and is never stored in verified,
                          // so a later install finds nothing.
                          core->download(rid, update->release)->commit();
                          return json::Ordered(nullptr);
                      });
                  });
    }

private:
    // Runs the work on a detached thread and calls done once, with the work's result or with the
    // message of any std::exception it throws; the caller returns at once.
    template <class Work>
    static void in_background(std::function<void(Reply)> done, Work work) {
        std::thread([done = std::move(done), work = std::move(work)]() mutable {
            try {
                done(Reply::ok(work()));
            } catch (const std::exception& e) {
                done(Reply::refused(e.what()));
            }
        }).detach();
    }

    // Shared with every handler lambda and, through them, with the background threads.
    std::shared_ptr<Core> m_core;
};

}  // namespace

// The plugin's constructor clears stale update files at once, before any request can arrive.
std::unique_ptr<Plugin> make_updater_plugin(UpdaterSettings settings, ResourceTable& resources,
                                            commands::EventSink& events) {
    return std::make_unique<UpdaterPlugin>(std::move(settings), resources, events);
}

}  // namespace quillora::platform
