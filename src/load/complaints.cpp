// Holding the validator's complaints of one load, each with libxml2's structured error, and
// telling them once the facts that explain some of them were told.
#include "load/complaints.h"

#include <cstdio>
#include <cstring>

namespace qvparse {

namespace {

// libxml2 owns an error's strings and may free them with the next error, so they are copied; a
// null becomes "" and a text longer than N - 1 bytes is cut.
template <std::size_t N> void copyText(char (&to)[N], const char *from) {
    std::snprintf(to, N, "%s", from ? from : "");
}

// libxml2 ends its messages with a line feed.
template <std::size_t N> void trimEnd(char (&text)[N]) {
    for (std::size_t n = std::strlen(text); n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ');)
        text[--n] = '\0';
}

std::string_view viewOf(const char *text) { return text[0] ? std::string_view(text) : std::string_view(); }

} // namespace

// The texts are passed as views of held's arrays, so held must outlive the use of fact.
void HeldComplaints::copy(const Held &held, ProblemFact &fact) {
    fact.element = held.element;
    fact.message = held.message;
    fact.error.domain = held.domain;
    fact.error.code = held.code;
    fact.error.int1 = held.int1;
    fact.error.str1 = viewOf(held.str1);
    fact.error.str2 = viewOf(held.str2);
    fact.error.str3 = viewOf(held.str3);
    fact.error.node = held.element;
    fact.explained = held.explained;
}

void HeldComplaints::complaint(const xmlNode *element, const xmlError &error) {
    Held one{};
    one.element = element;
    one.domain = error.domain;
    one.code = error.code;
    one.int1 = error.int1;
    copyText(one.str1, error.str1);
    copyText(one.str2, error.str2);
    copyText(one.str3, error.str3);
    copyText(one.message, error.message);
    trimEnd(one.message);
    // With 32 held, the 33rd is told at once, so explainedBy can no longer mark it.
    if (count_ < kMostHeld) {
        held_[count_++] = one;
        return;
    }
    ProblemFact fact{ProblemKind::SchemaRefused};
    copy(one, fact);
    ReportState &report = *load_.report;
    // Set only for this call and then put back, so that a held complaint can still decide later.
    const bool decided = report.decided;
    report.decided = true;
    load_.tell(fact);
    report.decided = decided;
}

void HeldComplaints::explainedBy(const xmlNode *element) {
    // Climbs from element to the root: complaints about it or its ancestors are marked, those
    // about its siblings or children are not. The document node ends the climb.
    for (const xmlNode *n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (std::size_t i = 0; i < count_; ++i)
            if (held_[i].element == n)
                held_[i].explained = true;
}

void HeldComplaints::tell(const LoadContext &run, bool decided) {
    ReportState &report = *run.report;
    report.decided = decided;
    report.decidingWithin = nullptr;
    report.complaints = nullptr;
    for (std::size_t i = 0; i < count_; ++i) {
        ProblemFact fact{ProblemKind::SchemaRefused};
        copy(held_[i], fact);
        // An explained complaint gives way to what explains it.
        if (fact.explained)
            report.decided = true;
        run.tell(fact);
        // Only held_[0] can be told undecided; if it is explained, none of the complaints decides.
        report.decided = true;
    }
    // Emptied, so a second call tells nothing and first() gives null.
    count_ = 0;
}

} // namespace qvparse
