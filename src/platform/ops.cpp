// Chooses between the system's calls and a test's stand-ins.
// Holds no other state and calls nothing itself.
#include "platform/platform.h"

namespace qvparse::platform {

namespace {
const Ops *current = &systemOps;
}

const Ops &ops() { return *current; }

void setOps(const Ops *replacement) { current = replacement ? replacement : &systemOps; }

} // namespace qvparse::platform
