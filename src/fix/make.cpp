// Fixes for the loader's facts: a number's plain form, the keyword meant, a typed stand-in
// for a character ISO-8859-1 lacks, a text's lines joined.
#include "fix/make.h"

#include <algorithm>
#include <string>

#include "fix/plain_number.h"
#include "fix/typographic.h"

namespace qvparse::fix {

namespace {

long characterCount(std::string_view text) {
    return static_cast<long>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The span of the value inside the attribute or element the fact is about.
std::optional<SourceSpan> valueSpan(const ProblemFact &fact, const LoadObserver &places) {
    if (!fact.value)
        return std::nullopt;
    const long length = characterCount(*fact.value);
    if (fact.attribute) {
        const SourceSpan a = fact.at;
        if (a.to.line == 0)
            return std::nullopt;
        return SourceSpan{{a.to.line, a.to.column - 1 - length}, {a.to.line, a.to.column - 1}};
    }
    const SourceSpan start = places.placeOf(fact.element, PlaceRole::StartTag);
    if (start.to.line == 0)
        return std::nullopt;
    return SourceSpan{start.to, {start.to.line, start.to.column + length}};
}

std::vector<Fix> valueFix(const ProblemFact &fact, const LoadObserver &places, std::string_view replacement) {
    const auto span = valueSpan(fact, places);
    if (!span)
        return {};
    return {Fix{"Write " + std::string(replacement), {Edit{*span, std::string(replacement)}}}};
}

std::vector<Fix> numberFix(const ProblemFact &fact, const LoadObserver &places) {
    if (!fact.value)
        return {};
    if (const auto plain = plainNumber(*fact.value))
        return valueFix(fact, places, plain->form);
    return {};
}

std::vector<Fix> lineBreakFix(const ProblemFact &fact) {
    if (fact.at.from.line <= 0)
        return {};
    return {Fix{"Join the lines", {Edit{fact.at, " "}}}};
}

std::vector<Fix> typographicFix(const ProblemFact &fact) {
    const Typographic *hint = typographic(fact.character);
    if (!hint || fact.at.from.line <= 0)
        return {};
    return {Fix{std::string("Write ") + hint->replacement, {Edit{fact.at, hint->replacement}}}};
}

} // namespace

std::vector<Fix> fixesFor(const ProblemFact &fact, const LoadObserver &places) {
    switch (fact.kind) {
    case ProblemKind::CodeMalformed:
    case ProblemKind::EventIdMalformed:
        return numberFix(fact, places);
    case ProblemKind::TextLineBreak:
        return lineBreakFix(fact);
    case ProblemKind::TextNotLatin1:
        return typographicFix(fact);
    case ProblemKind::KeywordUnknown:
        if (fact.value && !fact.value->empty() && !fact.nearest[0].empty())
            return valueFix(fact, places, fact.nearest[0]);
        return {};
    default:
        return {};
    }
}

} // namespace qvparse::fix
