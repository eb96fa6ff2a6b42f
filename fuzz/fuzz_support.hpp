#pragma once
// What the fuzz targets share: a check that aborts (so that libFuzzer and the corpus replay both
// report the input), and the view of the input as text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillora::fuzzing {

[[noreturn]] inline void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) broken(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace quillora::fuzzing
