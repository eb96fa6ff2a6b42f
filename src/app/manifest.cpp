/*
 * Builds the program's fixed manifest from compiled-in identity and updater values and draws the
 * default window icon pixel by pixel. build_manifest first checks that the version is three
 * dot-separated digit runs and throws std::runtime_error if it is not. build_manifest_on_thread
 * runs build_manifest on a separate thread with an 8 MiB stack and joins it. Any std::exception
 * raised there becomes a line on standard error and exit code 101 instead of reaching the caller.
 */
#include "app/manifest.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <stdexcept>

#include "app/updater_defaults.hpp"
#include "core/identity.hpp"

namespace quillora::app {

namespace {

// Accepts only runs of one or more digits joined by single dots, and needs exactly three runs.
// "1.2.3" passes, "1.2" stops at two parts, and "1.2.3-rc" fails at the '-'. An empty string gives
// zero parts and fails.
bool valid_semver(std::string_view v) {
    int parts = 0;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
        // An empty digit run, from a leading dot or two dots in a row, rejects the version at
        // once.
        if (i == start) return false;
        ++parts;
        if (i == v.size()) break;
        if (v[i] != '.') return false;
        ++i;
    }
    return parts == 3;
}

}  // namespace

Icon default_window_icon() {
    // A round badge in the accent colour with a light eighth note on it.
    Icon icon;
    icon.rgba.resize(std::size_t{32} * 32 * 4);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Distances are measured from (15.5, 15.5), the exact middle of the 32 by 32 grid, so
            // the disc is symmetric. Pixels farther out than 15.5 stay fully transparent.
            const double dx = x - 15.5, dy = y - 15.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 15.5) {
                put(x, y, 0, 0, 0, 0);
                continue;
            }
            // The outermost pixel ring fades linearly to smooth the edge. At d = 15.0, 255 * 0.5
            // truncates to alpha 127. Inside 14.5 the pixel is opaque.
            const auto alpha = static_cast<std::uint8_t>(d > 14.5 ? 255 * (15.5 - d) : 255);
            bool note = false;
            const double hx = x - 12.0, hy = y - 21.5;  // note head
            // An ellipse centred at (12, 21.5) with half-width 4 and half-height 3 forms the note
            // head.
            if ((hx * hx) / 16.0 + (hy * hy) / 9.0 <= 1.0) note = true;
            if (x >= 15 && x <= 16 && y >= 8 && y <= 21) note = true;            // stem
            // The flag shortens by one pixel per row: it reaches x = 22 on row 8, 21 on row 9 and
            // 20 on row 10.
            if (y >= 8 && y <= 10 && x >= 15 && x <= 22 - (y - 8)) note = true;  // flag
            // Note and badge pixels share the edge alpha, so the rim clips the note the same way
            // it clips the badge.
            if (note) put(x, y, 250, 250, 255, alpha);
            else put(x, y, 64, 102, 255, alpha);
        }
    }
    return icon;
}

Manifest build_manifest() {
    Manifest m;
    m.product_name = std::string(identity::kProductName);
    m.version = std::string(identity::kVersion);
    // If the version fails, the partly filled manifest is discarded and only the exception leaves
    // this function.
    if (!valid_semver(m.version)) throw std::runtime_error("invalid package version " + m.version);
    m.identifier = std::string(identity::kIdentifier);
    m.main_window.title = m.product_name;
    m.default_window_icon = default_window_icon();
    // The update channel and its key are build options (see packaging/updater.cmake).
    m.updater_endpoints.assign(kUpdaterEndpoints.begin(), kUpdaterEndpoints.end());
    m.updater_pubkey = std::string(kUpdaterPublicKey);
    // The span only views the embedded file table and owns none of it.
    m.files = platform::embedded_files();
    return m;
}

Manifest build_manifest_on_thread() {
    struct Job {
        Manifest manifest;
        bool ok = false;
        std::string error;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The attribute only carries the stack size. It is destroyed right after pthread_create,
    // because the new thread has already taken its settings.
    pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            pthread_setname_np(pthread_self(), "app-context");
            try {
                j->manifest = build_manifest();
                j->ok = true;
            } catch (const std::exception& e) {
                j->error = e.what();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    // Job lives in this stack frame. Joining before reading it makes the worker's writes to
    // manifest, ok and error visible here, and keeps the frame alive while the thread still writes
    // to it.
    pthread_join(thread, nullptr);
    if (!job.ok) {
        std::fprintf(stderr, "the generated application context panicked during creation: %s\n", job.error.c_str());
        std::exit(101);
    }
    // The manifest is moved out because job goes out of scope on return.
    return std::move(job.manifest);
}

}  // namespace quillora::app
