// The library's own module as the operating system holds it: kept in the process once used.
// Safe from any thread, any number of times; does nothing where unloading leaks nothing.
#pragma once

namespace qvparse::platform {

// Keeps the library loaded until the process ends, whatever the host frees later. Called
// before anything that takes process-wide resources which only unloading would lose (the
// run-time's TLS indexes, libxml2's set-up): a host that loads and frees the library per
// use then pays for them once, not per cycle.
void keepLoaded();

} // namespace qvparse::platform
