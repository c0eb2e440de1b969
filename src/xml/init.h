// libxml2's process-wide set-up, done once for the whole process and never undone: the
// agent and other libraries in the process share it and may still use it.
#pragma once

namespace qvparse {

// Safe from any thread and any number of times; every export calls it before libxml2.
void prepareLibxml2();

} // namespace qvparse
