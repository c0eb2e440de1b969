// The checker's problems as the protocol's diagnostics: places converted to the session's
// positions, severities, codes and related places. Only reads the problems and the text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "lsp/positions.h"
#include "lsp/session.h"
#include "explain/problem.h"

namespace evtcus::lsp {

using json = nlohmann::json;

json rangeJson(Position start, Position end);

// The range a problem covers: from its place to its end, or one character when the
// checker gives no end; the first line when the problem has no place.
json problemRange(const Problem &problem, const LineIndex &lines);

json diagnostic(const Problem &problem, const LineIndex &lines, const std::string &uri);

// textDocument/publishDiagnostics's parameters for a document's latest check.
json publishedDiagnostics(const std::string &uri, const Document &document, Encoding encoding);

} // namespace evtcus::lsp
