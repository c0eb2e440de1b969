// Points the loader's schema lookup at a folder through the platform seam, as an x64
// machine whose setting names that folder would. Shared by the tests, fuzzers and benchmarks.
#pragma once

#include <string>

namespace qvtest {

// Until restoreSchemaLookup, every load looks for event_TALVO.rng in folder.
void pointSchemaLookupAt(const std::string &folder);

// Back to the system's own setting.
void restoreSchemaLookup();

} // namespace qvtest
