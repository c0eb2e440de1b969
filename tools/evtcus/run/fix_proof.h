// The fixes a check's problems are offered: of those the library made, the ones its proof
// kept, placed for every presenter. Proving loads each fix's result as the check did.
#pragma once

#include <libxml/relaxng.h>

#include <vector>

#include "run/check.h"
#include "facts.h"
#include "explain/problem.h"

namespace evtcus {

// Drops every fix the library cannot prove on the result's document and places the others.
void keepProvenFixes(CheckResult &result, xmlRelaxNGPtr compiled);

// What a check found, as a proof compares it: kind, element, attribute and status of each
// problem. Its place, wording and value are left out: a fix moves what follows it, and
// mending one problem of a text changes the value another problem of that text quotes.
qvparse::fix::Findings findingsOf(const std::vector<Problem> &problems);
std::string findingOf(const Problem &problem);

// Loads bytes as the result's document, through a private temporary file, with its schema.
qvparse::fix::Reload reloadLike(const CheckResult &result, xmlRelaxNGPtr compiled);

// Each problem's fixes as candidates for the library's proof, in problem order.
std::vector<qvparse::fix::Candidate> candidatesOf(const std::vector<Problem> &problems);

} // namespace evtcus
