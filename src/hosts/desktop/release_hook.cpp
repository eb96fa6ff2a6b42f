// The released program's start-up hook: it changes nothing.
#include "hosts/desktop/startup_hook.hpp"

namespace quillora::hosts {

std::unique_ptr<StartupHook> startup_hook() { return std::make_unique<StartupHook>(); }

}  // namespace quillora::hosts
