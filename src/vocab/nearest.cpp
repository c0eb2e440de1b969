// The keywords closest to one an author wrote, read from the constant tables. Allocates
// nothing: distances are computed in fixed rows, keywords being short.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "qvparseXML.h"
#include "vocab/tables.h"
#include "text/case.h"
#include "vocab/vocab.h"

namespace qvparse {

namespace {

constexpr std::size_t kLongestCompared = 64; // longer values are compared by their start
constexpr std::size_t kMinTolerance = 2;

template <class Visit>
void eachKeyword(Vocabulary vocabulary, Visit &&visit) {
    const auto all = [&](const auto &table) {
        for (const EvtNameId &row : table)
            visit(std::string_view(row.name));
    };
    switch (vocabulary) {
    case Vocabulary::Class:
        return all(evtClassTable);
    case Vocabulary::Severity:
        return all(evtSeverityTable);
    case Vocabulary::LogLocation:
        return all(evtLogLocationTable);
    }
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::size_t row[kLongestCompared + 1];
    b = b.substr(0, kLongestCompared);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool knownKeyword(Vocabulary vocabulary, const char *keyword) {
    if (!keyword)
        return false;
    switch (vocabulary) {
    case Vocabulary::Class: {
        std::uint16_t id = 0;
        return getEvtClassId(keyword, &id) == EVTCUS_OK;
    }
    case Vocabulary::Severity:
        return severityOf(keyword).has_value();
    case Vocabulary::LogLocation: {
        std::uint8_t id = 0; // no location has id 0: the lookup writes only on a match
        getEvtLogLocationId(keyword, &id);
        return id != 0;
    }
    }
    return false;
}

std::array<std::string_view, kMostNearestKeywords> nearestKeywords(Vocabulary vocabulary, std::string_view value) {
    char wanted[kLongestCompared];
    std::size_t length = 0;
    for (const char c : value)
        if (!std::isspace(static_cast<unsigned char>(c)) && length < sizeof wanted)
            wanted[length++] = asciiLower(c);
    const std::string_view w(wanted, length);
    const std::size_t tolerance = std::max<std::size_t>(kMinTolerance, length / 3);
    std::size_t best = tolerance + 1;
    eachKeyword(vocabulary, [&](std::string_view keyword) { best = std::min(best, editDistance(w, keyword)); });
    std::array<std::string_view, kMostNearestKeywords> found{};
    std::size_t n = 0;
    // The closest, then those one edit further, in table order within each distance.
    for (std::size_t d = best; d <= std::min(best + 1, tolerance); ++d)
        eachKeyword(vocabulary, [&](std::string_view keyword) {
            if (n < found.size() && editDistance(w, keyword) == d)
                found[n++] = keyword;
        });
    return found;
}

} // namespace qvparse
