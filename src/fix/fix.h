// A change that mends one problem, made by the library from the places the loader told:
// what a menu calls it and the edits it makes. Tools present fixes; they make none.
#pragma once

#include <string>
#include <vector>

#include "load/problems.h"

namespace qvparse::fix {

// Replace from `at.from` up to (not including) `at.to` with `text` (UTF-8); from == to inserts.
struct Edit {
    SourceSpan at;
    std::string text;
};

// One fix: its edits in document order, none overlapping another.
struct Fix {
    std::string title;
    std::vector<Edit> edits;
};

} // namespace qvparse::fix
