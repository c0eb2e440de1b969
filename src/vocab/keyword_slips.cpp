// The keyword rules in the order they are most certain: invisible marks, case, a number,
// several keywords, a last part; letters beyond ASCII are not guessed at.
#include "vocab/keyword_slips.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "load/number_forms.h"
#include "load/values.h"
#include "text/case.h"
#include "text/characters.h"
#include "vocab/tables.h"

namespace qvparse {

namespace {

// Tests a refused value against one explanation after another and returns the first that fits,
// together with the keywords it points to. keywordAdvice sets the order; each helper returns
// nothing when its explanation does not fit, which passes the value on to the next. The helpers
// find keywords through eachRow, which visits every row of the chosen table without stopping
// early, so the callbacks themselves keep the first match. The keywords returned are views of the
// tables' names, not of value.
template <typename Visit> void eachRow(Vocabulary vocabulary, Visit visit) {
    const auto rows = [&](const auto &table) {
        for (const EvtNameId &row : table)
            visit(row);
    };
    switch (vocabulary) {
    case Vocabulary::Class:
        return rows(evtClassTable);
    case Vocabulary::Severity:
        return rows(evtSeverityTable);
    case Vocabulary::LogLocation:
        return rows(evtLogLocationTable);
    }
}

// The keyword value is, but for the case of its letters.
std::optional<std::string_view> keywordAnyCase(Vocabulary vocabulary, std::string_view value) {
    // An exact spelling matches here as well, which the callers rely on for parts of a value, such
    // as a correct keyword after a dot.
    std::optional<std::string_view> found;
    eachRow(vocabulary, [&](const EvtNameId &row) {
        if (!found && equalIgnoringCase(row.name, value))
            found = std::string_view(row.name);
    });
    return found;
}

// The two sets share no character, so a dotted name stays one part when a list is split.
constexpr bool isListSeparator(char c) { return c == ',' || c == ';' || c == '|' || c == '+' || c == ' ' || c == '\t'; }
constexpr bool isNameSeparator(char c) { return c == '.' || c == ':' || c == '/' || c == '\\'; }

bool beyondAscii(std::string_view value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// value without its invisible characters, when it has any, into kept.
bool withoutInvisible(std::string_view value, char (&kept)[64], std::size_t &length) {
    bool any = false;
    length = 0;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t from = at;
        const std::uint32_t c = nextCharacter(value, at);
        if (isInvisible(c)) {
            any = true;
            continue;
        }
        // Copies all bytes of the character just read, from its start up to where nextCharacter
        // left at. A 65th byte to keep makes the whole answer false, so a shortened text is never
        // compared.
        for (std::size_t i = from; i < at; ++i) {
            if (length == sizeof kept)
                return false;
            kept[length++] = value[i];
        }
    }
    return any;
}

std::optional<KeywordAdvice> invisible(Vocabulary vocabulary, std::string_view value) {
    char kept[64];
    std::size_t length = 0;
    if (!withoutInvisible(value, kept, length))
        return std::nullopt;
    if (const auto keyword = keywordAnyCase(vocabulary, std::string_view(kept, length)))
        return KeywordAdvice{KeywordSlip::Invisible, {*keyword}};
    return std::nullopt;
}

// A number as the loader reads one, or in one of the forms people write numbers in.
std::optional<std::uint32_t> numberIn(std::string_view value) {
    constexpr std::size_t kLongestNumber = 32;
    // One byte longer than the longest number and filled with zeros, so the copy ends in a null
    // even at 32 characters; value itself need not end in one.
    char text[kLongestNumber + 1] = {};
    if (!value.empty() && value.size() <= kLongestNumber) {
        std::memcpy(text, value.data(), value.size());
        std::uint32_t number = 0;
        if (parseNumStr(text, &number) == 0)
            return number;
    }
    if (const auto plain = plainNumber(value))
        return plain->value;
    return std::nullopt;
}

std::optional<KeywordAdvice> numbered(Vocabulary vocabulary, std::string_view value) {
    const std::optional<std::uint32_t> number = numberIn(value);
    if (!number)
        return std::nullopt;
    // A number that no row has still counts as this slip, with an empty keyword, and the later
    // rules are not tried.
    KeywordAdvice advice{KeywordSlip::Number, {keywordNumbered(vocabulary, *number)}};
    advice.number = *number;
    return advice;
}

std::optional<KeywordAdvice> several(Vocabulary vocabulary, std::string_view value) {
    KeywordAdvice advice{KeywordSlip::Several, {}};
    std::size_t parts = 0;
    std::size_t found = 0;
    for (std::size_t at = 0; at < value.size();) {
        while (at < value.size() && isListSeparator(value[at]))
            ++at;
        std::size_t end = at;
        while (end < value.size() && !isListSeparator(value[end]))
            ++end;
        // Only separators were left, as at the end of "a, b, ".
        if (end == at)
            break;
        const auto keyword = keywordAnyCase(vocabulary, value.substr(at, end - at));
        // One part that is no keyword rejects the whole value, even if the others are keywords.
        if (!keyword)
            return std::nullopt;
        ++parts;
        // Keywords beyond the array's size are dropped but still counted in parts.
        if (found < advice.keywords.size())
            advice.keywords[found++] = *keyword;
        at = end;
    }
    // A single keyword with separators around it is not a list, so at least two parts are
    // required.
    return parts >= 2 ? std::optional(advice) : std::nullopt;
}

std::optional<KeywordAdvice> lastPart(Vocabulary vocabulary, std::string_view value) {
    // cut ends just past the last separator: for "x.y" it goes from 3 to 2, and substr(2) is "y".
    // It reaches 0 when there is no separator and stays at the full size when the value ends in
    // one; neither leaves a part to look up.
    std::size_t cut = value.size();
    while (cut > 0 && !isNameSeparator(value[cut - 1]))
        --cut;
    if (cut == 0 || cut == value.size())
        return std::nullopt;
    if (const auto keyword = keywordAnyCase(vocabulary, value.substr(cut)))
        return KeywordAdvice{KeywordSlip::LastPart, {*keyword}};
    return std::nullopt;
}

} // namespace

std::string_view keywordNumbered(Vocabulary vocabulary, std::uint32_t number) {
    std::string_view found;
    eachRow(vocabulary, [&](const EvtNameId &row) {
        // The first row with the number wins, as later ones find found already filled.
        if (row.id == number && found.empty())
            found = row.name;
    });
    return found;
}

KeywordAdvice keywordAdvice(Vocabulary vocabulary, std::string_view value) {
    // Goes first because an invisible mark beyond ASCII defeats the plain comparison, and the
    // value could otherwise end up as Translated.
    if (auto advice = invisible(vocabulary, value))
        return *advice;
    if (const auto keyword = keywordAnyCase(vocabulary, value))
        return {KeywordSlip::Case, {*keyword}};
    if (auto advice = numbered(vocabulary, value))
        return *advice;
    if (auto advice = several(vocabulary, value))
        return *advice;
    if (auto advice = lastPart(vocabulary, value))
        return *advice;
    // Must precede the nearest search, which would otherwise offer keywords for a word in another
    // script.
    if (beyondAscii(value))
        return {KeywordSlip::Translated, {}};
    return {KeywordSlip::Near, nearestKeywords(vocabulary, value)};
}

} // namespace qvparse
