#pragma once
// Paths of the build folder that the tests run programs from. They are defined in a file the
// build writes (build_paths.cpp, in the build folder), not passed as macros, so that the test
// sources compile the same in every clone and the compiler cache finds them again.

namespace quillora::testing_support {

/// The development service's program.
extern const char* const dev_service_program;
/// The folder of the development update channel, and the version it offers.
extern const char* const dev_update_dir;
extern const char* const dev_update_version;

}  // namespace quillora::testing_support
