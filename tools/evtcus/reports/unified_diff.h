// The unified diff `evtcus fix --dry-run` prints: the lines that differ between a document's
// text before and after its fixes, with three lines of context, as patch reads them.
#pragma once

#include <string>
#include <string_view>

namespace evtcus {

// Both texts named `name`; "" when they are the same.
std::string unifiedDiff(const std::string &name, std::string_view before, std::string_view after);

} // namespace evtcus
