/*
 * Compile-time constants that name the program, its version and the identifier for the per-user
 * folders. They also give the operating system and CPU architecture, each chosen by the
 * preprocessor from the compiler's predefined macros.
 */
#pragma once
// The program's identity, fixed at build time.

#include <string_view>

namespace quillora::identity {

inline constexpr std::string_view kProductName = "Quillora";
inline constexpr std::string_view kVersion = "0.2.2";
/// Names the per-user folders.
inline constexpr std::string_view kIdentifier = "com.brelwin.tauri";

#if defined(_WIN32)
// _WIN32 selects windows and __APPLE__ selects macos; any other platform is reported as linux.
inline constexpr std::string_view kOs = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kOs = "macos";
#else
inline constexpr std::string_view kOs = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kArch = "aarch64";
#else
// Any architecture other than 64-bit x86 or 64-bit ARM reports unknown.
inline constexpr std::string_view kArch = "unknown";
#endif

}  // namespace quillora::identity
