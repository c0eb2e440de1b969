// A change that mends one problem, made by the library from the places the loader told:
// what a menu calls it and the edits it makes. Tools present fixes; they make none.
#pragma once

#include <string>
#include <vector>

#include "fix/document_text.h"

namespace qvparse::fix {

// One fix: its edits on the document's text in document order, none overlapping another.
struct Fix {
    std::string title;
    std::vector<TextEdit> edits;
};

} // namespace qvparse::fix
