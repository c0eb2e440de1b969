// The fixes the library offers for one problem the loader told, made from the fact and the
// places the parser saw. What a fix is worth is proven elsewhere, by loading its result.
#pragma once

#include <vector>

#include "fix/fix.h"
#include "load/options.h"

namespace qvparse::fix {

// The candidates for one fact, best first; places asks for the places the parse told.
std::vector<Fix> fixesFor(const ProblemFact &fact, const LoadObserver &places);

} // namespace qvparse::fix
