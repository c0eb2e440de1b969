// One thing wrong with a document (or worth a warning), said in its author's terms.
// The checker's reports and pages show these; every fact in one comes from the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "load/options.h"

namespace evtcus {

enum class Level { Error, Warning };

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
};

} // namespace evtcus
