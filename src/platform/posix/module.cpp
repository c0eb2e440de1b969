// The POSIX build leaves its module to the host: unloading gives back what a use took
// (libxml2's shared library tears its set-up down when it goes). Invariant: does nothing.
#include "platform/module.h"

namespace qvparse::platform {

void keepLoaded() {}

} // namespace qvparse::platform
