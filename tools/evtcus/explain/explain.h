// Words the loader's facts for authors: what is wrong, where, what to write instead. Every
// verdict, limit and keyword comes from the fact; this only says it.
#pragma once

#include <string>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "facts.h"
#include "explain/problem.h"

namespace evtcus {

using qvparse::Vocabulary;

inline Place placeOf(qvparse::SourcePlace p) { return {p.line, p.column}; }

// The problems one fact gives (a duplicate gives one at each element), without file and
// deciding mark; places from the fact or the book.
std::vector<Problem> explainFact(const qvparse::ProblemFact &fact, const qvparse::PlaceBook &places);

// "a, b or c" (or "and")
std::string listed(const std::vector<std::string> &names, const char *conjunction);

} // namespace evtcus
