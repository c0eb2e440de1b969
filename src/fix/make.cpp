// Fixes for the loader's facts, each on the exact bytes the document holds: numbers, keywords,
// typographic characters, wrapped texts, namespace declarations and attributes the schema refuses.
#include "fix/make.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>

#include "fix/typographic.h"
#include "load/number_forms.h"
#include "text/characters.h"
#include "vocab/keyword_slips.h"

namespace qvparse::fix {

namespace {

constexpr std::string_view kXmlSpace = " \t\r\n";

bool xmlSpace(char c) { return kXmlSpace.find(c) != std::string_view::npos; }

// A node copied from an entity's text is placed at the reference it stands for: its own
// bytes are written nowhere in the document, and no edit there could mend it.
std::optional<TextSpan> writtenSpan(const PlaceBook &book, const xmlNode *element, const void *node, PlaceRole role) {
    if (!element || book.copiedFrom(element) != element)
        return std::nullopt;
    const auto span = book.span(node, role);
    if (!span)
        return std::nullopt;
    return TextSpan{span->from, span->to};
}

// The value of the attribute the fact is about, inside its quotes.
std::optional<TextSpan> attributeValue(const PlaceBook &book, const ProblemFact &fact) {
    if (!fact.element)
        return std::nullopt;
    const xmlAttr *attribute =
        xmlHasProp(const_cast<xmlNode *>(fact.element), reinterpret_cast<const xmlChar *>(fact.attribute));
    return attribute ? writtenSpan(book, fact.element, attribute, PlaceRole::Value) : std::nullopt;
}

// All an element holds when that is text alone, written between its start and end tags.
std::optional<TextSpan> elementText(const PlaceBook &book, const xmlNode *element) {
    const auto span = writtenSpan(book, element, element, PlaceRole::Text);
    if (!span)
        return std::nullopt;
    const std::string_view text = book.source();
    // "<a/>" has its empty text at the "/", where nothing may be written.
    if (span->from < text.size() && span->from == span->to && text[span->from] == '/')
        return std::nullopt;
    if (text.substr(span->from, span->to - span->from).find('<') != std::string_view::npos)
        return std::nullopt;
    return span;
}

std::optional<TextSpan> valueSpan(const ProblemFact &fact, const PlaceBook &book) {
    if (fact.attribute)
        return attributeValue(book, fact);
    return elementText(book, fact.element);
}

// The whole value as written, references and all, replaced.
std::vector<Fix> valueFix(const ProblemFact &fact, const PlaceBook &book,
                          std::string_view replacement) {
    const auto span = valueSpan(fact, book);
    if (!span)
        return {};
    return {Fix{"Write " + std::string(replacement), {TextEdit{*span, std::string(replacement)}}}};
}

std::vector<Fix> numberFix(const ProblemFact &fact, const PlaceBook &book) {
    if (!fact.value)
        return {};
    if (const auto plain = plainNumber(*fact.value))
        return valueFix(fact, book, plain->written());
    return {};
}

// What the loader found the keyword most likely meant: a number stands for the keyword so
// numbered, never for one spelt like it; a wrong case, invisible characters or a dotted
// name for the one keyword it hides; a misspelling for the one keyword near it. Where several
// are as near, several keywords stand in one value or the letters are another language's,
// which one was meant is a guess.
std::vector<Fix> keywordFix(const ProblemFact &fact, const PlaceBook &book) {
    if (!fact.value || fact.value->empty() || !fact.vocabulary)
        return {};
    switch (fact.keywordSlip) {
    case KeywordSlip::Number: {
        const std::string_view keyword = keywordNumbered(*fact.vocabulary, fact.keywordNumber);
        return keyword.empty() ? std::vector<Fix>{} : valueFix(fact, book, keyword);
    }
    case KeywordSlip::Case:
    case KeywordSlip::LastPart:
    case KeywordSlip::Invisible:
        return fact.nearest[0].empty() ? std::vector<Fix>{} : valueFix(fact, book, fact.nearest[0]);
    case KeywordSlip::Near:
        if (fact.nearest[0].empty() || !fact.nearest[1].empty())
            return {};
        return valueFix(fact, book, fact.nearest[0]);
    case KeywordSlip::Several:
    case KeywordSlip::Translated:
        return {};
    }
    return {};
}

// A line-break reference (&#10; &#xA; &#13; &#xD;) at the start of s: its length, else 0.
std::size_t lineBreakReference(std::string_view s) {
    if (!s.starts_with("&#"))
        return 0;
    const std::size_t end = s.find(';');
    if (end == std::string_view::npos)
        return 0;
    std::string_view digits = s.substr(2, end - 2);
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
        base = 16;
        digits.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [p, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || p != digits.data() + digits.size() || (value != '\n' && value != '\r'))
        return 0;
    return end + 1;
}

// The words of a written text joined by single spaces: blanks, line ends and line-break
// references between them go, references inside words stay as written.
std::string joinedWords(std::string_view written) {
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < written.size();) {
        const std::size_t reference = lineBreakReference(written.substr(i));
        if (reference > 0 || xmlSpace(written[i])) {
            gap = true;
            i += reference > 0 ? reference : 1;
            continue;
        }
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += written[i++];
    }
    return out;
}

std::vector<Fix> lineBreakFix(const ProblemFact &fact, const PlaceBook &book) {
    if (fact.attribute)
        return {};
    const auto span = elementText(book, fact.element);
    if (!span)
        return {};
    const std::string joined = joinedWords(book.source().substr(span->from, span->to - span->from));
    if (joined.empty())
        return {};
    return {Fix{"Join the lines", {TextEdit{*span, joined}}}};
}

// The code point of the UTF-8 sequence at text[at] and its length; 0 length when there is none.
std::pair<std::uint32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return {c, length};
}

// Every typed stand-in the text's characters have, written directly, and the one the fact is
// about, which may be a reference: the problem is the text's, and goes only when all go.
std::vector<Fix> typographicFix(const ProblemFact &fact, const PlaceBook &book) {
    const Typographic *hint = typographic(fact.character);
    const auto own = writtenSpan(book, fact.element, fact.element, PlaceRole::OutsideLatin1);
    if (!hint || !own || own->to <= own->from)
        return {};
    std::vector<TextEdit> edits;
    bool oneKind = true;
    if (const auto text = elementText(book, fact.element)) {
        const std::string_view t = book.source();
        for (std::size_t at = text->from; at < text->to;) {
            const auto [c, length] = codePointAt(t, at);
            if (length == 0)
                return {};
            if (const Typographic *other = typographic(c)) {
                edits.push_back({{at, at + length}, other->replacement});
                oneKind = oneKind && std::string_view(other->replacement) == hint->replacement;
            }
            at += length;
        }
    }
    if (std::none_of(edits.begin(), edits.end(), [&](const TextEdit &e) { return e.at.from == own->from; }))
        edits.push_back({*own, hint->replacement});
    std::sort(edits.begin(), edits.end(), [](const TextEdit &a, const TextEdit &b) { return a.at.from < b.at.from; });
    if (!separate(edits))
        return {};
    return {Fix{oneKind ? std::string("Write ") + hint->replacement : std::string("Write the plain characters"), std::move(edits)}};
}

// A letter and a combining mark written after it, which ISO-8859-1 has as one character:
// the pair written as that character.
std::vector<Fix> composedFix(const ProblemFact &fact, const PlaceBook &book) {
    const auto mark = writtenSpan(book, fact.element, fact.element, PlaceRole::OutsideLatin1);
    const std::string_view t = book.source();
    if (!mark || mark->from == 0 || mark->to <= mark->from || codePointAt(t, mark->from).first != fact.character)
        return {};
    std::size_t base = mark->from - 1;
    while (base > 0 && (static_cast<unsigned char>(t[base]) & 0xC0) == 0x80)
        --base;
    const auto [letter, length] = codePointAt(t, base);
    const auto composed = composedLatin1(letter, fact.character);
    if (length == 0 || base + length != mark->from || !composed)
        return {};
    std::string written;
    appendUtf8(written, *composed);
    return {Fix{"Write " + written, {TextEdit{{base, mark->to}, written}}}};
}

// A namespace declaration or an attribute the schema does not allow, named as written.
const xmlNs *defaultDeclaration(const xmlNode *element) {
    for (const xmlNs *ns = element ? element->nsDef : nullptr; ns; ns = ns->next)
        if (!ns->prefix)
            return ns;
    return nullptr;
}

const xmlAttr *attributeNamed(const xmlNode *element, std::string_view written) {
    for (const xmlAttr *a = element ? element->properties : nullptr; a; a = a->next) {
        std::string name = reinterpret_cast<const char *>(a->name);
        if (a->ns && a->ns->prefix)
            name = std::string(reinterpret_cast<const char *>(a->ns->prefix)) + ":" + name;
        if (name == written)
            return a;
    }
    return nullptr;
}

// The declaration's or attribute's span widened over the blanks before it, which go with it.
std::optional<TextSpan> removal(const PlaceBook &book, const xmlNode *element, const void *node, PlaceRole role) {
    auto at = writtenSpan(book, element, node, role);
    const std::string_view text = book.source();
    if (!at || at->from == 0 || !xmlSpace(text[at->from - 1]))
        return std::nullopt;
    while (at->from > 0 && xmlSpace(text[at->from - 1]))
        --at->from;
    return at;
}

bool usedBelow(const xmlNode *node, const xmlNs *ns) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (node->ns == ns)
            return true;
        for (const xmlAttr *a = node->properties; a; a = a->next)
            if (a->ns == ns)
                return true;
        if (usedBelow(node->children, ns))
            return true;
    }
    return false;
}

bool declaredOn(const xmlNode *element, const xmlNs *ns) {
    for (const xmlNs *d = element->nsDef; d; d = d->next)
        if (d == ns)
            return true;
    return false;
}

} // namespace

bool mayHaveFix(const ProblemFact &fact) {
    switch (fact.kind) {
    case ProblemKind::CodeMalformed:
    case ProblemKind::EventIdMalformed:
    case ProblemKind::TextLineBreak:
    case ProblemKind::TextNotLatin1:
    case ProblemKind::KeywordUnknown:
    case ProblemKind::NamespaceDeclared:
    case ProblemKind::AttributeNotAllowed:
        return true;
    default:
        return false;
    }
}

std::vector<Fix> fixesFor(const ProblemFact &fact, const PlaceBook &book) {
    switch (fact.kind) {
    case ProblemKind::CodeMalformed:
    case ProblemKind::EventIdMalformed:
        return numberFix(fact, book);
    case ProblemKind::TextLineBreak:
        return lineBreakFix(fact, book);
    case ProblemKind::TextNotLatin1:
        return isCombiningMark(fact.character) ? composedFix(fact, book) : typographicFix(fact, book);
    case ProblemKind::KeywordUnknown:
        return keywordFix(fact, book);
    case ProblemKind::NamespaceDeclared:
        if (const xmlNs *ns = defaultDeclaration(fact.element))
            if (auto fix = namespaceRemoval(fact.element, ns, book))
                return {std::move(*fix)};
        return {};
    case ProblemKind::AttributeNotAllowed:
        if (const xmlAttr *a = fact.attribute ? attributeNamed(fact.element, fact.attribute) : nullptr)
            if (auto fix = attributeRemoval(fact.element, a, book))
                return {std::move(*fix)};
        return {};
    default:
        return {};
    }
}

std::optional<Fix> namespaceRemoval(const xmlNode *element, const xmlNs *declaration, const PlaceBook &book) {
    // Without its default declaration an element and what it holds leave the namespace, as
    // meant; a prefix still used somewhere would be left undeclared.
    const bool prefixed = declaration->prefix != nullptr;
    if (prefixed && (element->ns == declaration || usedBelow(element->children, declaration)))
        return std::nullopt;
    std::vector<TextEdit> edits;
    const auto own = removal(book, element, declaration, PlaceRole::Namespace);
    if (!own)
        return std::nullopt;
    edits.push_back({*own, ""});
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        if (a->ns != declaration)
            continue;
        const auto at = removal(book, element, a, PlaceRole::Attribute);
        if (!at)
            return std::nullopt;
        edits.push_back({*at, ""});
    }
    std::sort(edits.begin(), edits.end(), [](const TextEdit &a, const TextEdit &b) { return a.at.from < b.at.from; });
    if (!separate(edits))
        return std::nullopt;
    const std::string prefix = declaration->prefix ? reinterpret_cast<const char *>(declaration->prefix) : "";
    std::string title = prefix.empty() ? "Remove xmlns" : "Remove xmlns:" + prefix;
    if (edits.size() > 1)
        title += " and the attributes in its namespace";
    return Fix{title, std::move(edits)};
}

std::optional<Fix> attributeRemoval(const xmlNode *element, const xmlAttr *attribute, const PlaceBook &book) {
    const xmlNs *ns = attribute->ns;
    if (ns && ns->prefix && declaredOn(element, ns))
        return namespaceRemoval(element, ns, book);
    const auto at = removal(book, element, attribute, PlaceRole::Attribute);
    if (!at)
        return std::nullopt;
    std::string name = reinterpret_cast<const char *>(attribute->name);
    if (ns && ns->prefix)
        name = std::string(reinterpret_cast<const char *>(ns->prefix)) + ":" + name;
    return Fix{"Remove " + name, {TextEdit{*at, ""}}};
}

} // namespace qvparse::fix
