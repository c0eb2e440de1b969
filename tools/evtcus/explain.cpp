// The author's-terms wording of every kind of problem the loader tells: texts, keywords,
// numbers, duplicates, replaced values, parse errors. Reads facts only; decides nothing.
#include "explain.h"

#include <libxml/xmlstring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "text.h"

namespace evtcus {

namespace {

using qvparse::PlaceRole;
using qvparse::ProblemFact;
using qvparse::ProblemKind;
using qvparse::SourceSpan;

// Counted in characters, not bytes, so an excerpt of accented text is as long as one of plain
// letters.
constexpr std::size_t kExcerptCharacters = 20;

std::string quoted(std::string_view s) { return concat({"\"", s, "\""}); }
std::string number(long n) { return std::to_string(n); }
// A null node gives an empty name, which lets facts without an element pass through the same
// wording.
std::string nameOf(const xmlNode *node) { return node ? reinterpret_cast<const char *>(node->name) : ""; }
std::string tag(const xmlNode *node) { return concat({"<", nameOf(node), ">"}); }

// Encodes one code point as UTF-8: the lead byte tells the length, and every further byte carries
// six bits. U+00E9 gives C3 A9 and U+20AC gives E2 82 AC. The buffer starts zeroed, so the text is
// terminated whichever branch ran.
std::string utf8(std::uint32_t c) {
    char out[8] = {};
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// At least four hexadecimal digits, as Unicode writes them: 0xE9 becomes U+00E9. Even eight digits
// fit the buffer.
std::string codePoint(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

std::size_t characterCount(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per
    // character: C3 A9 counts once, for C3.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first characters of a text, to show which one is meant.
std::string excerpt(std::string_view text) {
    std::size_t end = 0;
    // The loop stops on the lead byte of character 21, so the cut never falls inside a multi-byte
    // character. A text of 20 characters runs to its end and gets no dots; one of 25 shows 20 and
    // "...".
    for (std::size_t n = 0; end < text.size() && n <= kExcerptCharacters; ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && ++n > kExcerptCharacters)
            break;
    return concat({quoted(text.substr(0, end)), end < text.size() ? "..." : ""});
}

// The text a message names: what the element holds for the agent.
std::string textName(const xmlNode *element) {
    // Three element names would read oddly alone in a sentence and get a fuller phrase; any other
    // element is called by its own name.
    const std::string name = nameOf(element);
    if (name == "severity")
        return "the severity text";
    if (name == "log")
        return "the log location text";
    if (name == "class")
        return "the class text";
    return concat({"the ", name});
}

// The word that completes "takes a ... keyword" in keyword(). The return after the switch serves a
// value outside the enumeration.
const char *noun(qvparse::Vocabulary v) {
    switch (v) {
    case qvparse::Vocabulary::Class:
        return "class";
    case qvparse::Vocabulary::Severity:
        return "severity";
    case qvparse::Vocabulary::LogLocation:
        return "log location";
    }
    return "";
}

// A span longer than one character on one line stands for a character reference.
bool writtenAsReference(const SourceSpan &span) {
    return span.from.line > 0 && span.from.line == span.to.line && span.to.column - span.from.column > 1;
}

// Turns one fact into Problems, so that the functions below supply only the wording. It holds
// references and must not outlive the fact or the place book.
class Builder {
  public:
    Builder(const ProblemFact &fact, const qvparse::PlaceBook &places) : fact_(fact), places_(places) {}

    // Fills everything but the message from the fact. The status comes from the kind, and the
    // level follows from it: a kind whose status is EVTCUS_OK does not stop the load and is a
    // warning.
    Problem problem(std::string message) const {
        Problem p;
        p.status = qvparse::kindInfo(fact_.kind).status;
        p.level = p.status == EVTCUS_OK ? Level::Warning : Level::Error;
        p.kind = qvparse::kindInfo(fact_.kind).name;
        p.message = std::move(message);
        p.element = nameOf(fact_.element);
        p.attribute = fact_.attribute ? fact_.attribute : "";
        // Copied only when present, so a missing value stays distinct from an empty one.
        if (fact_.value)
            p.value = std::string(*fact_.value);
        p.limit = fact_.limit;
        p.slot = fact_.slot;
        p.line = fact_.at.from.line;
        p.column = fact_.at.from.column;
        p.end = placeOf(fact_.at.to);
        // For facts about two elements, points at the other one. duplicate() overwrites this entry
        // with one of its own for each side.
        if (fact_.other)
            p.related.push_back({placeOf(fact_.otherAt.from), concat({"the other ", tag(fact_.other)})});
        return p;
    }

    const ProblemFact &fact() const { return fact_; }
    const qvparse::PlaceBook &places() const { return places_; }

  private:
    const ProblemFact &fact_;
    const qvparse::PlaceBook &places_;
};

// ---- numbers as people write them --------------------------------------------------------

bool hexadecimal(std::string_view text) {
    // Searched anywhere in the text, so a sign or blank before the prefix does not hide it.
    return text.find("0x") != std::string_view::npos || text.find("0X") != std::string_view::npos;
}

// Adds the decimal value to a hexadecimal text, because the limits in the messages are decimal:
// 0x80 is shown as "0x80 = 128", while 128 stays as it is.
std::string withValue(std::string_view text, std::uint32_t value) {
    return hexadecimal(text) ? concat({text, " = ", std::to_string(value)}) : std::string(text);
}

bool decimalDigits(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    // True for a plain decimal with an optional minus sign and no leading zero: "-5" and
    // "4000000000" pass, "007", "0", "-" and "+5" do not.
    return !text.empty() && text[0] != '0' && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Words both code kinds. The tests go from the most specific cause to the most general, and the
// missing value must be handled before the dereferences that follow it.
std::vector<Problem> code(const Builder &b) {
    const ProblemFact &f = b.fact();
    // The limit is the first code not allowed, hence the subtraction: a limit of 100 reads "0 to
    // 99".
    const std::string range = concat({"0 to ", std::to_string(f.limit - 1)});
    const std::string allowed = concat({"codes are ", range, ", decimal or 0x hexadecimal"});
    if (f.kind == ProblemKind::CodeTooLarge)
        return {b.problem(concat({"code ", withValue(*f.value, f.number), " is too large: ", allowed}))};
    if (!f.value)
        return {b.problem(concat({"code is missing; it takes the event's code within its class, ", range}))};
    if (f.value->empty())
        return {b.problem(concat({"code is empty; it takes the event's code within its class, ", range}))};
    // Asks for a plain spelling of the same number; when there is one, the message gives the
    // reason and the exact text to write instead of the general rule.
    if (const auto plain = qvparse::fix::plainNumber(*f.value)) {
        return {b.problem(concat({"code ", quoted(*f.value), " ", plain->why, ": write ", quoted(plain->form)}))};
    }
    return {b.problem(concat({"code ", quoted(*f.value), " is not a number: ", allowed}))};
}

// Expects a value in the fact, possibly an empty one, and covers both the zero ID and the
// malformed ones.
std::vector<Problem> eventId(const Builder &b) {
    const ProblemFact &f = b.fact();
    const std::string_view v = *f.value;
    if (f.kind == ProblemKind::EventIdZero)
        return {b.problem(concat({"event ID ", quoted(v), " is zero: the agent loads the event but reports the ID as invalid"}))};
    if (v.empty())
        return {b.problem("event ID is empty: write the ID in decimal or as 0x hexadecimal")};
    // The text is already known to be malformed, so if it looks like a proper decimal only its
    // size can be the cause. 4000000000 lands here and is pointed to the hexadecimal form, which
    // reaches 0xFFFFFFFF.
    if (decimalDigits(v))
        return {b.problem(concat({"event ID ", quoted(v),
                                  " is out of range: decimal IDs are -2147483648 to 2147483647; write larger ones as 0x "
                                  "hexadecimal, up to 0xFFFFFFFF"}))};
    if (const auto plain = qvparse::fix::plainNumber(v)) {
        return {b.problem(concat({"event ID ", quoted(v), " ", plain->why, ": write ", quoted(plain->form)}))};
    }
    return {b.problem(concat({"event ID ", quoted(v),
                              " is not a number: write it in decimal (no sign, no leading zero) or as 0x hexadecimal"}))};
}

std::vector<Problem> wrapped(const Builder &b) {
    const ProblemFact &f = b.fact();
    // A fact without an attribute concerns the event ID, which is the text of an element.
    const std::string what = f.attribute ? std::string(f.attribute) : "event ID";
    return {b.problem(concat({what, " ", quoted(*f.value), " has more hexadecimal digits than 32 bits hold: the agent reads it as ",
                              std::to_string(f.number), "; write at most 8 digits after 0x"}))};
}

// ---- texts ---------------------------------------------------------------------------------

std::vector<Problem> text(const Builder &b) {
    // Shared by the four text kinds; each message opens with the same name for the text and ends
    // with what to do about it.
    const ProblemFact &f = b.fact();
    const std::string what = textName(f.element);
    switch (f.kind) {
    case ProblemKind::TextEmpty:
        return {b.problem(concat({what, " is empty; give it a text or leave the element out"}))};
    case ProblemKind::TextTooLong: {
        const std::string_view t = *f.value;
        std::string message = concat({what, " is ", number(static_cast<long>(t.size())),
                                      " bytes long as the agent counts them (UTF-8); it takes at most ",
                                      number(f.limit), " bytes"});
        const std::size_t chars = characterCount(t);
        // The explanation appears only when characters, unlike bytes, would have fitted. With a
        // limit of 40, 30 accented letters take 60 bytes and get it; 50 accented letters are too
        // long either way and do not.
        if (chars != t.size() && chars <= f.limit)
            message += concat({" (it has ", number(static_cast<long>(chars)),
                               " characters: accented letters take two bytes of UTF-8 each, and the limit counts bytes)"});
        return {b.problem(message)};
    }
    case ProblemKind::TextLineBreak: {
        const std::string_view t = *f.value;
        const bool reference = writtenAsReference(f.at);
        // Quotes what stands before the first break, so the author can find it. A written
        // reference gets other advice than a typed break, as there are no lines to join.
        return {b.problem(concat({what, " holds a line break", reference ? " written as a character reference" : "",
                                  " after ", excerpt(t.substr(0, t.find('\n'))),
                                  "; the agent shows texts on one line: ",
                                  reference ? "remove the reference or write a space" : "join the lines"}))};
    }
    case ProblemKind::TextNotLatin1: {
        const std::string character = utf8(f.character);
        // Saying that it was written as a reference matters because the character shown in the
        // message then does not appear in the author's file.
        const bool reference = writtenAsReference(f.at);
        std::string message =
            concat({what, " holds ", quoted(character), " (", codePoint(f.character), ")",
                    reference ? ", written as a character reference," : ",",
                    " which has no ISO-8859-1 form, the character set the agent stores texts in"});
        // Null when no replacement is known for the character; the general advice is used then.
        const qvparse::fix::Typographic *hint = qvparse::fix::typographic(f.character);
        if (hint)
            message += concat({"; write ", hint->said, " instead"});
        else
            message += "; write it with letters ISO-8859-1 has, or leave it out";
        return {b.problem(message)};
    }
    default:
        return {};
    }
}

// ---- keywords ------------------------------------------------------------------------------

std::string suggestions(const std::array<std::string_view, qvparse::kMostNearest> &keywords) {
    // The array has a fixed size and is filled from the front, so the first empty entry ends the
    // suggestions.
    std::size_t n = 0;
    while (n < keywords.size() && !keywords[n].empty())
        ++n;
    std::string s;
    // The separator goes before an item: none for the first, " or " for the last, a comma between.
    // Three keywords read "a", "b" or "c"; two read "a" or "b".
    for (std::size_t i = 0; i < n; ++i)
        s += concat({i == 0 ? "" : i + 1 == n ? " or " : ", ", quoted(keywords[i])});
    return s;
}

bool hasSpace(std::string_view value) {
    // The cast is needed because std::isspace is undefined for negative values, which bytes of
    // UTF-8 text become where char is signed.
    return std::any_of(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::vector<Problem> keyword(const Builder &b) {
    const ProblemFact &f = b.fact();
    // A keyword stands either in an attribute or as an element's text, and the message names
    // whichever it is.
    const std::string what = f.attribute ? std::string(f.attribute) : nameOf(f.element);
    const std::string kind = f.vocabulary ? noun(*f.vocabulary) : "";
    // "Missing" is said only of an attribute without a value. An element without a text is there
    // all the same, so it is called empty.
    if (!f.value || f.value->empty())
        return {b.problem(concat({what, f.value || !f.attribute ? " is empty" : " is missing", "; it takes a ", kind,
                                  " keyword (evtcus keywords lists them all)"}))};
    const std::string_view v = *f.value;
    std::string message = concat({what, " ", quoted(v), " is not a ", kind, " keyword"});
    if (hasSpace(v))
        message += ": keywords have no spaces";
    // Nothing is suggested when the first entry is empty. After the remark on spaces a semicolon
    // joins the question, otherwise a dash.
    if (!f.nearest[0].empty())
        message += concat({hasSpace(v) ? "; " : " - ", "did you mean ", suggestions(f.nearest), "?"});
    message += " (evtcus keywords lists them all)";
    return {b.problem(message)};
}

// ---- duplicates and replaced values ----------------------------------------------------

const xmlNode *sectionOf(const xmlNode *element) {
    // Null for an element directly under the document node, whose parent is not an element, and
    // for a null element.
    return element && element->parent && element->parent->type == XML_ELEMENT_NODE ? element->parent : nullptr;
}

// Gives two problems for one fact, one at each element, so both places are marked in the report.
// In the loop, 0 is the later element and 1 the earlier.
std::vector<Problem> duplicate(const Builder &b) {
    const ProblemFact &f = b.fact();
    const SourceSpan later = f.at;
    const SourceSpan earlier = f.otherAt;
    std::string at[2] = {number(later.from.line), number(earlier.from.line)};
    std::vector<Problem> both;
    for (int i = 0; i < 2; ++i) {
        std::string message;
        if (f.kind == ProblemKind::DuplicateEvent) {
            message = concat({"event class ", *f.value, " code ", number(f.number), " is defined twice: also at line ",
                              at[1 - i]});
        } else {
            // Texts can clash across two sections of the same kind. The author then sees no
            // duplicate within either section, so the message explains that sections share one
            // list.
            const bool oneSection = sectionOf(f.element) == sectionOf(f.other);
            message = concat({"the display text ", quoted(f.value ? *f.value : ""), " is also given at line ", at[1 - i],
                              oneSection ? "; the texts of one section must differ"
                                         : concat({", in another ", tag(sectionOf(i == 0 ? f.other : f.element)),
                                                   " section: sections add to the same list, whose texts must differ"})});
        }
        Problem p = b.problem(message);
        const SourceSpan here = i == 0 ? later : earlier;
        // problem() filled in the later element's place; it is set again here because the second
        // round is about the earlier one.
        p.line = here.from.line;
        p.column = here.from.column;
        if (i == 1 && f.otherSlot)
            p.slot = f.otherSlot; // each element's own row
        p.end = placeOf(here.to);
        // Replaces the entry problem() made, which would point the earlier element's problem at
        // itself.
        p.related = {{placeOf((i == 0 ? earlier : later).from), concat({"the same ", f.kind == ProblemKind::DuplicateEvent ? "event" : "text"})}};
        both.push_back(std::move(p));
    }
    // The earlier element first: it is the one the loader's message quotes.
    std::swap(both[0], both[1]);
    return both;
}

// Covers the kinds where a later element displaces an earlier one. The fact sits at the later
// element, the one the agent keeps, and the line quoted is that of the earlier.
std::vector<Problem> replaced(const Builder &b) {
    const ProblemFact &f = b.fact();
    const std::string line = number(f.otherAt.from.line);
    switch (f.kind) {
    case ProblemKind::EventsRestarted:
        return {b.problem(concat({"this <events> section starts the event list over: the agent drops the events of the "
                                  "section at line ", line, "; put all events in one section"}))};
    case ProblemKind::ChildReplaced:
        return {b.problem(concat({"a second ", tag(f.element), " in one event: the agent keeps this one and drops the one at line ",
                                  line}))};
    default:
        return {b.problem(concat({"this ", tag(f.element), " customizes the same entry as the one at line ", line,
                                  ": the agent keeps this text and drops the earlier one"}))};
    }
}

// ---- the document as XML ---------------------------------------------------------------

struct HtmlEntity {
    const char *name;
    std::uint32_t character;
};

// Names authors know from HTML but XML does not predefine. Characters up to 0xFF can be kept as
// they are; an entry above that needs a typographic replacement, since entityAdvice quotes it.
constexpr HtmlEntity kHtmlEntities[] = {
    {"nbsp", 0xA0},   {"copy", 0xA9},   {"reg", 0xAE},    {"deg", 0xB0},    {"laquo", 0xAB},  {"raquo", 0xBB},
    {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9},
    {"Iacute", 0xCD}, {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ouml", 0xD6},   {"Uacute", 0xDA}, {"Uuml", 0xDC},
    {"szlig", 0xDF},  {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2},  {"auml", 0xE4},   {"ccedil", 0xE7},
    {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA},  {"iacute", 0xED}, {"ntilde", 0xF1}, {"oacute", 0xF3},
    {"ocirc", 0xF4},  {"ouml", 0xF6},   {"uacute", 0xFA}, {"ugrave", 0xF9}, {"uuml", 0xFC},   {"iquest", 0xBF},
    {"iexcl", 0xA1},  {"euro", 0x20AC}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
};

// Advice for an undefined entity, by its name without & and ;. A name outside the table gets the
// general rule with the five entities XML defines.
std::string entityAdvice(const std::string &name) {
    for (const HtmlEntity &e : kHtmlEntities)
        if (name == e.name) {
            // ISO-8859-1 ends at 0xFF, so for &euro; (0x20AC) a character reference would only
            // lead to the next refusal; a replacement text is offered instead.
            if (e.character > 0xFF)
                return concat({"&", name, "; is an HTML entity name, which XML does not know, and its character ",
                               quoted(utf8(e.character)), " has no ISO-8859-1 form: write ",
                               quoted(qvparse::fix::typographic(e.character) ? qvparse::fix::typographic(e.character)->replacement : ""),
                               " instead"});
            // The reference is decimal: eacute, 0xE9, becomes &#233;. The largest 32-bit number
            // still fits the buffer.
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(e.character));
            return concat({"&", name, "; is an HTML entity name, which XML does not know: write the character ",
                           quoted(utf8(e.character)), " itself or ", reference});
        }
    return concat({"&", name, "; is not defined: XML knows only &amp; &lt; &gt; &quot; and &apos;; write the character "
                               "itself or a character reference such as &#233;"});
}

// Recognizes common mistakes by the wording of the parser's message. A message that matches none
// is still passed on whole, only without advice, so a change in that wording costs the hint and
// nothing else.
std::vector<Problem> notWellFormed(const Builder &b) {
    const std::string message(b.fact().message);
    std::string advice;
    const std::string undefined = "Entity '";
    // The name is what stands between the first two quotes: in "Entity 'nbsp' not defined" it
    // starts after the 8 characters of the prefix and runs to the next quote, giving nbsp.
    if (message.starts_with(undefined) && message.find("' not defined") != std::string::npos)
        advice = entityAdvice(message.substr(undefined.size(), message.find('\'', undefined.size()) - undefined.size()));
    else if (message.find("EntityRef: expecting ';'") != std::string::npos || message.find("xmlParseEntityRef: no name") != std::string::npos)
        advice = "a bare & starts a reference in XML: write &amp; for the character &";
    std::string text = concat({"the document is not well-formed XML: ", message});
    if (!advice.empty())
        text += concat({" - ", advice});
    return {b.problem(text)};
}

} // namespace

// Picks the wording by kind. The result may be empty, for kinds worded elsewhere, or hold two
// problems, for duplicates, so callers must not count on exactly one.
std::vector<Problem> explainFact(const ProblemFact &fact, const qvparse::PlaceBook &places) {
    const Builder b(fact, places);
    // There is no default, so a compiler that checks switches over enumerations can report a new
    // kind that has no wording yet.
    switch (fact.kind) {
    case ProblemKind::NotWellFormed:
        return notWellFormed(b);
    case ProblemKind::EntityRefused:
    case ProblemKind::EntityExternal:
    case ProblemKind::EntityUndeclared:
    case ProblemKind::EntityTooLarge:
    case ProblemKind::SchemaUnusable:
    case ProblemKind::SchemaRefused:
        return {}; // worded by the checker, which knows the schema and the load's text
    case ProblemKind::TextEmpty:
    case ProblemKind::TextTooLong:
    case ProblemKind::TextLineBreak:
    case ProblemKind::TextNotLatin1:
        return text(b);
    case ProblemKind::CodeMalformed:
    case ProblemKind::CodeTooLarge:
        return code(b);
    case ProblemKind::TooManyEvents:
        // Names the first event past the limit: with a limit of 100, event 101.
        return {b.problem(concat({"event ", number(fact.limit + 1L), ": the agent takes at most ", number(fact.limit),
                                  " events in the last events section"}))};
    case ProblemKind::EventIdMalformed:
    case ProblemKind::EventIdZero:
        return eventId(b);
    case ProblemKind::NumberWrapped:
        return wrapped(b);
    case ProblemKind::KeywordUnknown:
    case ProblemKind::KeywordMissing:
        return keyword(b);
    case ProblemKind::DuplicateSeverityText:
    case ProblemKind::DuplicateLogLocationText:
    case ProblemKind::DuplicateClassText:
    case ProblemKind::DuplicateEvent:
        return duplicate(b);
    case ProblemKind::EventsRestarted:
    case ProblemKind::ChildReplaced:
    case ProblemKind::TextReplaced:
        return replaced(b);
    }
    return {};
}

// Joins names for a sentence, with the conjunction before the last: three names and "and" give "a,
// b and c", two give "a and b". One name stands alone, and an empty list gives an empty text.
std::string listed(const std::vector<std::string> &names, const char *conjunction) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            s += i + 1 == names.size() ? concat({" ", conjunction, " "}) : std::string(", ");
        s += names[i];
    }
    return s;
}

} // namespace evtcus
