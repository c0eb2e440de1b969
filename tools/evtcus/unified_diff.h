// The unified diff `evtcus fix --dry-run` prints: the lines a document's edits change, with
// three lines of context, in the form patch and every review tool read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "facts.h"

namespace evtcus {

// The diff of text before and after the edits (sorted, none overlapping another), both
// named `name`; "" when the edits change nothing.
std::string unifiedDiff(const std::string &name, std::string_view text, const std::vector<qvparse::fix::TextEdit> &edits);

} // namespace evtcus
