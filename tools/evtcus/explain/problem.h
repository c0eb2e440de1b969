// One thing wrong with a document (or worth a warning), said in its author's terms.
// The checker's reports and pages show these; every fact in one comes from the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"

namespace evtcus {

enum class Level { Error, Warning };

// A place in the document: 1-based line, 1-based column in characters; 0 when unknown.
struct Place {
    long line = 0;
    long column = 0;
};

// Another place a problem concerns, such as the other element of a duplicate.
struct Related {
    Place place;
    std::string message; // one line, UTF-8
};

// One edit of a fix: replace the characters from `from` up to (not including) `to` with
// `replacement`; from == to inserts.
struct FixEdit {
    Place from;
    Place to;
    std::string replacement;
};

// A change the library made and proved to mend the problem: its result, loaded again, no
// longer has it and has nothing the document did not. `from`, `to` and `replacement` give
// all its edits as one, from the first edit's start to the last one's end.
struct Fix {
    std::string title; // what the change does, for a menu
    Place from;
    Place to;
    std::string replacement;
    std::vector<FixEdit> edits;  // each edit by itself, in document order
    qvparse::fix::Fix made;      // the library's, on the document's text
};

struct Problem {
    std::string file;                  // the document as named on the command line
    long line = 0;                     // 1-based; 0 when unknown
    long column = 0;                   // 1-based characters; 0 when unknown
    Level level = Level::Error;
    std::uint32_t status = 0;          // the EVTCUS_ status this problem gives
    std::string message;               // one line, UTF-8
    std::string element;               // the element's name, "" when none
    bool deciding = false;             // the problem behind the status loadEvtCus returned
    std::optional<qvparse::Slot> slot; // the table row it concerns, when there is one
    Place end;                         // where the text at fault ends; 0 when unknown
    std::string attribute;             // the attribute it is about, "" for the element or its text
    std::string value;                 // the value as written, UTF-8; "" when none
    long limit = 0;                    // the limit it broke (bytes, a range's top); 0 when none
    std::vector<Related> related;      // other places it concerns
    std::vector<Fix> fixes;            // proven changes that mend it, best first
    std::string kind;                  // the loader's name for the kind of problem, "" when none
};

} // namespace evtcus
