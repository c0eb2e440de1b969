// The author's-terms wording of every kind of problem the loader tells: texts, keywords,
// numbers, duplicates, replaced values, parse errors. Reads facts only; decides nothing.
#include "explain/explain.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "explain/present.h"
#include "explain/text.h"

namespace evtcus {

namespace {

using qvparse::PlaceRole;
using qvparse::ProblemFact;
using qvparse::ProblemKind;
using qvparse::SourceSpan;

// Counted in characters, not bytes, so a text in a multi-byte script is cut at the same visible
// length as an ASCII one.
constexpr std::size_t kExcerptCharacters = 20;

// Adds the quotation marks and nothing else. Use it for names and replacements this code supplies;
// a value taken from the document goes through shown, which also makes invisible characters
// readable.
std::string quoted(std::string_view s) { return concat({"\"", s, "\""}); }

// Declared ahead because shown needs it and the definition stands further down, next to utf8.
std::string codePoint(std::uint32_t c);

// A value quoted as written, each invisible, format or combining character in it shown as
// its code point and name: what the author cannot see is what is wrong.
std::string shown(std::string_view value) {
    // Walks the value character by character and copies the original bytes of visible ones, so
    // they appear exactly as written. With U+200B between a and b, and that character listed by
    // invisibleName, the result holds a, then the code point and name in square brackets, then b.
    std::string out = "\"";
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t from = at;
        // nextCharacter moves at past the character it decodes, which is why the start is saved in
        // from first: the slice from from to at is that one character. The loop has no increment
        // of its own and relies on this advance to end.
        const std::uint32_t c = qvparse::nextCharacter(value, at);
        const std::string_view name = qvparse::invisibleName(c);
        if (name.empty())
            out += value.substr(from, at - from);
        else
            out += concat({"[", codePoint(c), " ", name, "]"});
    }
    return out + "\"";
}
std::string number(long n) { return std::to_string(n); }
// A null node gives an empty name instead of a crash, so callers may pass an element the fact does
// not have. libxml2 keeps names as unsigned xmlChar, hence the cast.
std::string nameOf(const xmlNode *node) { return node ? reinterpret_cast<const char *>(node->name) : ""; }
std::string tag(const xmlNode *node) { return concat({"<", nameOf(node), ">"}); }

// Encodes one code point by the UTF-8 length classes: below 0x80 one byte, below 0x800 two, below
// 0x10000 three, otherwise four. For U+00E9 the lead byte is 0xC0 | 3 = 0xC3 and the next is 0x80
// | 0x29 = 0xA9.
std::string utf8(std::uint32_t c) {
    // Zero-filled, and at most four bytes are written, so the array always ends in a terminator
    // and converts to a string directly. Code point 0 therefore comes out as an empty string.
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

std::string codePoint(std::uint32_t c) {
    // At least four hexadecimal digits, so 0xE9 reads U+00E9; larger values simply take more. Even
    // a full 32-bit value needs only 10 characters and the terminator, which fits.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The first characters of a text, to show which one is meant.
std::string excerpt(std::string_view text) {
    std::size_t end = 0;
    // The end moves byte by byte but stops only on a byte that starts a character, so a multi-byte
    // character is never cut in half. The twenty-first start ends the loop with end standing on
    // it, leaving twenty whole characters before it.
    for (std::size_t n = 0; end < text.size() && n <= kExcerptCharacters; ++end)
        if (startsCharacter(text[end]) && ++n > kExcerptCharacters)
            break;
    // The dots stand outside the quotes, so they cannot be taken for part of the text, and appear
    // only when something was left out.
    return concat({shown(text.substr(0, end)), end < text.size() ? "..." : ""});
}

// The text a message names: what the element holds for the agent.
std::string textName(const xmlNode *element) {
    // Three element names get a wording of their own; any other element is named by its tag, so a
    // new text element still gives a usable message without a change here.
    const std::string name = nameOf(element);
    if (name == "severity")
        return "the severity text";
    if (name == "log")
        return "the log location text";
    if (name == "class")
        return "the class text";
    return concat({"the ", name});
}

// The word put before "keyword" in messages. The switch has no default, and the empty string after
// it serves only a value outside the enumerators.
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
    // A line of 0 means the place is unknown and gives false. The width is what tells: a character
    // typed directly spans one column, while a reference such as one for code 10 spans all the
    // characters of its notation.
    return span.from.line > 0 && span.from.line == span.to.line && span.to.column - span.from.column > 1;
}

// Carries one fact through the wording functions and fills in the parts of a Problem that do not
// depend on the wording. It keeps references only, so the fact and the place book must outlive it;
// explainFact makes one on its stack for a single call.
class Builder {
  public:
    Builder(const ProblemFact &fact, const qvparse::PlaceBook &places) : fact_(fact), places_(places) {}

    // Copies the fact's data into a new Problem around the given message. Functions that describe
    // another place than the fact's own, as duplicate does, overwrite the line, column, end and
    // related entries afterwards.
    Problem problem(std::string message) const {
        Problem p;
        p.status = fact_.status;
        p.level = fact_.warning ? Level::Warning : Level::Error;
        p.kind = qvparse::kindInfo(fact_.kind).name;
        p.message = std::move(message);
        // Added at the end of the sentence, so messages passed in carry no final full stop.
        if (fact_.schemaLetsThrough)
            p.message += "; the schema in use lets it through";
        p.element = nameOf(fact_.element);
        p.attribute = fact_.attribute ? fact_.attribute : "";
        // The value is optional: an attribute that is missing altogether leaves p.value unset,
        // which stays distinct from one written as an empty string.
        if (fact_.value)
            p.value = std::string(*fact_.value);
        p.limit = fact_.limit;
        p.slot = fact_.slot;
        p.line = fact_.at.from.line;
        p.column = fact_.at.from.column;
        p.end = placeOf(fact_.at.to);
        // The second place is filled in only when the fact names another element, and points to
        // where that element starts.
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

// What stood in the way of a number, as the loader's rule found it, said for its author.
std::string numberSlips(const qvparse::PlainNumber &plain) {
    struct Said {
        std::uint16_t slip;
        const char *words;
    };
    // The table's order is the order of the reasons in the message. Each entry is one bit of
    // plain.slips, so several can apply to the same number.
    constexpr Said kSaid[] = {
        {qvparse::kOtherDigits, ""}, // said with the script below
        {qvparse::kGroupSeparators, "has group separators"},
        {qvparse::kCSuffix, "has a C suffix (U, L)"},
        {qvparse::kHSuffix, "marks hexadecimal with a trailing h"},
        {qvparse::kHexWithoutMark, "is hexadecimal without 0x"},
        {qvparse::kDecimalPoint, "has a decimal point"},
        {qvparse::kPlusSign, "has a plus sign"},
        {qvparse::kLeadingZero, "has a leading zero"},
        {qvparse::kBlanks, "has spaces"},
    };
    std::string why;
    for (const Said &s : kSaid) {
        if (!(plain.slips & s.slip))
            continue;
        // The script's name is known only at run time, so this one entry cannot take its words
        // from the constant table.
        const std::string words = s.slip == qvparse::kOtherDigits ? concat({"is written in ", plain.script, " digits"})
                                                                  : std::string(s.words);
        // Reasons are chained with "and": a number with both a plus sign and a leading zero gives
        // "has a plus sign and has a leading zero".
        why += why.empty() ? words : concat({" and ", words});
    }
    return why;
}

// "code "x" has ...: write "y"", with the fix that writes it.
std::optional<Problem> plainNumberProblem(const Builder &b, const std::string &what) {
    // The fact must hold a value here, since it is read without a test; both callers deal with
    // missing or empty values first.
    const ProblemFact &f = b.fact();
    // Nothing comes back when the value cannot be read as a number at all. The caller then falls
    // through to its "is not a number" wording.
    const auto plain = qvparse::plainNumber(*f.value);
    if (!plain)
        return std::nullopt;
    const std::string form(plain->written());
    // A hexadecimal form is followed by its decimal value, so the author can check that it is the
    // number meant: 0x1F is followed by 31 in parentheses. A decimal form needs no such help.
    const bool hex = form.starts_with("0x");
    Problem p = b.problem(concat({what, " ", shown(*f.value), " ", numberSlips(*plain), ": write ", quoted(form),
                                  hex ? concat({" (", std::to_string(plain->value), ")"}) : std::string()}));
    return p;
}

// Shows the decimal value only for text read as hexadecimal, where the author may not see why it
// is too large: 0x1FF becomes "0x1FF = 511", while 511 stays as it is.
std::string withValue(std::string_view text, std::uint32_t value) {
    return qvparse::readsAsHex(text) ? concat({text, " = ", std::to_string(value)}) : std::string(text);
}

// The cases go from the most specific to the most general, and the order matters: the value is
// tested for absence and emptiness before plainNumberProblem reads it, and "is not a number" is
// left for what no other case explains.
std::vector<Problem> code(const Builder &b) {
    const ProblemFact &f = b.fact();
    // The fact's limit is the number of codes, one more than the highest: a limit of 256 gives "0
    // to 255".
    const std::string range = concat({"0 to ", std::to_string(f.limit - 1)});
    const std::string allowed = concat({"codes are ", range, ", decimal or 0x hexadecimal"});
    // This kind comes with a value and with the number read from it, so it is handled before the
    // tests for a missing value.
    if (f.kind == ProblemKind::CodeTooLarge)
        return {b.problem(concat({"code ", withValue(*f.value, f.number), " is too large: ", allowed}))};
    if (!f.value)
        return {b.problem(concat({"code is missing; it takes the event's code within its class, ", range}))};
    if (f.value->empty())
        return {b.problem(concat({"code is empty; it takes the event's code within its class, ", range}))};
    if (auto plain = plainNumberProblem(b, "code"))
        return {*plain};
    return {b.problem(concat({"code ", shown(*f.value), " is not a number: ", allowed}))};
}

std::vector<Problem> eventId(const Builder &b) {
    const ProblemFact &f = b.fact();
    // Every event ID fact that gets here must carry a value, even if it is empty; it is read
    // without a test.
    const std::string_view v = *f.value;
    if (f.kind == ProblemKind::EventIdZero)
        return {b.problem(concat({"event ID ", shown(v), " is zero: the agent loads the event but reports the ID as invalid"}))};
    if (v.empty())
        return {b.problem("event ID is empty: write the ID in decimal or as 0x hexadecimal")};
    // A value that already has the shape of a decimal ID is refused for its size, not its form, so
    // it gets the range. This comes before plainNumberProblem, which words slips of notation.
    if (qvparse::decimalShaped(v))
        return {b.problem(concat({"event ID ", shown(v), " is out of range: decimal IDs are ",
                                  std::to_string(qvparse::kLowestDecimalId), " to ", std::to_string(qvparse::kHighestDecimalId),
                                  "; write larger ones as 0x hexadecimal, up to 0x",
                                  std::string(static_cast<std::size_t>(qvparse::kMostHexDigits), 'F')}))};
    // Tried only after the decimal shape is ruled out, so what remains is a number in another
    // notation or no number at all.
    if (auto plain = plainNumberProblem(b, "event ID"))
        return {*plain};
    return {b.problem(concat({"event ID ", shown(v),
                              " is not a number: write it in decimal (no sign, no leading zero) or as 0x hexadecimal"}))};
}

std::vector<Problem> wrapped(const Builder &b) {
    const ProblemFact &f = b.fact();
    // Without an attribute name the number is an event ID, so that is what the message calls it.
    const std::string what = f.attribute ? std::string(f.attribute) : "event ID";
    return {b.problem(concat({what, " ", shown(*f.value), " has more hexadecimal digits than 32 bits hold: the agent reads it as ",
                              std::to_string(f.number), "; write at most ", std::to_string(qvparse::kMostHexDigits), " digits after 0x"}))};
}

// ---- texts ---------------------------------------------------------------------------------

// Each distinct character of a text: how often it stands there, its UTF-8 bytes, and the
// character it first stands at (0-based) with the one before it.
struct Tally {
    std::uint32_t character;
    std::size_t count;
    std::size_t bytes;
    std::size_t first;
    std::uint32_t before;
};

// Entries stand in the order in which their characters first occur, and the lists in the messages
// keep that order. The search is linear in the distinct characters, which is enough for short
// texts.
std::vector<Tally> tally(std::string_view text) {
    std::vector<Tally> all;
    std::uint32_t previous = 0;
    // Two positions run side by side: at counts bytes and is moved by nextCharacter, index counts
    // characters. The difference at - from is the character's length in bytes.
    for (std::size_t at = 0, index = 0; at < text.size(); ++index) {
        const std::size_t from = at;
        const std::uint32_t c = qvparse::nextCharacter(text, at);
        const auto known = std::find_if(all.begin(), all.end(), [c](const Tally &t) { return t.character == c; });
        if (known != all.end())
            ++known->count;
        else
            all.push_back({c, 1, at - from, index, previous});
        // Updated after the entry is stored, so each entry keeps the character before its first
        // occurrence; 0 means the text starts with it.
        previous = c;
    }
    return all;
}

// How a character is named in a list: itself, or its code point and name when it is invisible.
std::string named(std::uint32_t c) {
    const std::string_view name = qvparse::invisibleName(c);
    // An invisible character is not quoted, since the quotes would seem empty or, with a combining
    // mark, be altered by it.
    return name.empty() ? concat({quoted(utf8(c)), " (", codePoint(c), ")"}) : concat({codePoint(c), " ", name});
}

// Gives the size of one occurrence, not the sum: three U+20AC read as the character, its code
// point, "x3" and "3 bytes each".
std::string counted(const Tally &t) {
    return concat({named(t.character), t.count > 1 ? concat({" x", std::to_string(t.count)}) : std::string(), ", ",
                   std::to_string(t.bytes), " bytes each"});
}

// What makes a text longer in bytes than in characters, and what in it cannot be seen.
std::string tooLong(const std::string &what, std::string_view text, std::uint32_t limit) {
    std::string message = concat({what, " is ", number(static_cast<long>(text.size())),
                                  " bytes long as the agent counts them (UTF-8); it takes at most ", number(limit), " bytes"});
    std::vector<std::string> wide;
    std::vector<std::string> invisible;
    std::size_t invisibleBytes = 0;
    for (const Tally &t : tally(text)) {
        // Invisibility is tested first, so an invisible character of several bytes is listed once,
        // as invisible, and not again among the wide ones. One of a single byte is listed too,
        // because it also takes up room.
        if (qvparse::isInvisible(t.character)) {
            invisible.push_back(counted(t));
            invisibleBytes += t.count * t.bytes;
        } else if (t.bytes > 1) {
            wide.push_back(counted(t));
        }
    }
    // With only visible one-byte characters, the byte count equals the character count, so there
    // is nothing more to explain.
    if (wide.empty() && invisible.empty())
        return message;
    message += concat({" (it has ", number(static_cast<long>(characterCount(text))), " characters, and the limit counts bytes"});
    if (!wide.empty())
        message += concat({"; more than one byte: ", listed(wide, "and")});
    if (!invisible.empty()) {
        message += concat({"; invisible: ", listed(invisible, "and")});
        // Says whether removing the invisible characters alone is enough. With a limit of 255, a
        // text of 260 bytes holding three invisible characters of 3 bytes each comes to 260 - 9 =
        // 251 and fits.
        if (text.size() - invisibleBytes <= limit)
            message += "; without the invisible ones it fits";
    }
    return message + ")";
}

std::vector<Problem> notLatin1(const Builder &b, const std::string &what) {
    const ProblemFact &f = b.fact();
    std::vector<Tally> lacking = tally(f.value.value_or(""));
    // Done after the tally and not before it: the entries left still know the character that
    // preceded them, even when that one has an ISO-8859-1 form and gets no entry of its own here.
    std::erase_if(lacking, [](const Tally &t) { return qvparse::hasLatin1Form(t.character); });
    const auto first = std::find_if(lacking.begin(), lacking.end(), [&](const Tally &t) { return t.character == f.character; });
    // If the reported character is not found in the value, or there is no value, a stand-alone
    // entry is used. Its preceding character is 0, so there is no base letter to compose with.
    const Tally here = first != lacking.end() ? *first : Tally{f.character, 1, 0, 0, 0};
    const bool reference = writtenAsReference(f.at);
    std::string message;
    Problem p = b.problem("");
    // A combining mark may belong to a letter that ISO-8859-1 has ready-made. For e followed by
    // U+0301 that is U+00E9, and the advice is then to write this one character instead of
    // dropping the accent.
    const std::optional<std::uint32_t> composed =
        qvparse::isCombiningMark(f.character) ? qvparse::composedLatin1(here.before, f.character) : std::nullopt;
    if (composed) {
        message = concat({what, " holds ", quoted(concat({utf8(here.before), utf8(f.character)})), " written as ",
                          quoted(utf8(here.before)), " and ", codePoint(f.character), " ", qvparse::invisibleName(f.character),
                          ", which ISO-8859-1 has as one character: write ", quoted(utf8(*composed)), " (",
                          codePoint(*composed), ")"});
    } else {
        message = concat({what, " holds ", quoted(utf8(f.character)), " (", codePoint(f.character), ")",
                          reference ? ", written as a character reference," : ",",
                          " which has no ISO-8859-1 form, the character set the agent stores texts in"});
        // A known replacement is offered by name where there is one; otherwise the advice stays
        // general.
        const qvparse::fix::Typographic *hint = qvparse::fix::typographic(f.character);
        if (hint)
            message += concat({"; write ", hint->said, " instead"});
        else
            message += "; write it with letters ISO-8859-1 has, or leave it out";
    }
    // The others of the same text in the same run, each at its character.
    std::vector<std::string> others;
    // Names the remaining characters at once, so the author need not meet them one after another.
    // Positions are stored from 0 and told from 1: a character first found at index 4 is "at
    // character 5".
    for (const Tally &t : lacking)
        if (t.character != f.character)
            others.push_back(concat({named(t.character), " at character ", std::to_string(t.first + 1),
                                     t.count > 1 ? concat({" (", std::to_string(t.count), " times)"}) : std::string()}));
    if (!others.empty())
        message += concat({"; it also holds ", listed(others, "and"), ", which ISO-8859-1 lacks as well"});
    p.message = message;
    return {p};
}

std::vector<Problem> text(const Builder &b) {
    const ProblemFact &f = b.fact();
    const std::string what = textName(f.element);
    switch (f.kind) {
    case ProblemKind::TextEmpty:
        return {b.problem(concat({what, " is empty; give it a text or leave the element out"}))};
    case ProblemKind::TextTooLong:
        return {b.problem(tooLong(what, *f.value, f.limit))};
    case ProblemKind::TextLineBreak: {
        const std::string_view t = *f.value;
        const bool reference = writtenAsReference(f.at);
        // The excerpt is the text up to the first line break, which shows where to look. The
        // advice depends on how the break was written: a reference is one thing to remove, a real
        // break means joining two lines.
        return {b.problem(concat({what, " holds a line break", reference ? " written as a character reference" : "",
                                  " after ", excerpt(t.substr(0, t.find('\n'))),
                                  "; the agent shows texts on one line: ",
                                  reference ? "remove the reference or write a space" : "join the lines"}))};
    }
    case ProblemKind::TextNotLatin1:
        return notLatin1(b, what);
    default:
        return {};
    }
}

// ---- keywords ------------------------------------------------------------------------------

std::string suggestions(const std::array<std::string_view, qvparse::kMostNearest> &keywords) {
    // The array has a fixed size and is filled from the front, so the first empty entry ends the
    // list.
    std::size_t n = 0;
    while (n < keywords.size() && !keywords[n].empty())
        ++n;
    std::string s;
    // The separator goes before each entry: none before the first, "or" before the last, a comma
    // otherwise. Three entries read "a", "b" or "c"; two read "a" or "b".
    for (std::size_t i = 0; i < n; ++i)
        s += concat({i == 0 ? "" : i + 1 == n ? " or " : ", ", quoted(keywords[i])});
    return s;
}

bool hasSpace(std::string_view value) {
    // The cast is needed because std::isspace is undefined for negative values, which bytes of
    // UTF-8 text above 0x7F have where char is signed.
    return std::any_of(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::vector<Problem> keyword(const Builder &b) {
    const ProblemFact &f = b.fact();
    const std::string what = f.attribute ? std::string(f.attribute) : nameOf(f.element);
    const std::string kind = f.vocabulary ? noun(*f.vocabulary) : "";
    // "Is missing" is said only for an attribute that has no value at all. An element that is
    // reported exists, so without a text it is empty. After this test the value can be read
    // freely.
    if (!f.value || f.value->empty())
        return {b.problem(concat({what, f.value || !f.attribute ? " is empty" : " is missing", "; it takes a ", kind,
                                  " keyword (evtcus keywords lists them all)"}))};
    const std::string_view v = *f.value;
    const std::string head = concat({what, " ", shown(v), " is not a ", kind, " keyword"});
    const std::string meant(f.nearest[0]);
    // Shared ending for slips with a single sure correction: the reason, then the nearest keyword
    // as the one to write. It needs f.nearest[0] to be filled.
    const auto one = [&](std::string why) {
        Problem p = b.problem(concat({head, ": ", why, "; write ", quoted(meant)}));
        return std::vector<Problem>{p};
    };
    switch (f.keywordSlip) {
    case qvparse::KeywordSlip::Invisible:
        return one("it holds characters one cannot see");
    case qvparse::KeywordSlip::Case:
        return one("keywords are case-sensitive");
    case qvparse::KeywordSlip::LastPart:
        return one("the keyword is the last part alone");
    case qvparse::KeywordSlip::Number:
        // A number may match no keyword, and then there is nothing to write instead, so the
        // message points to the keyword list.
        if (meant.empty())
            return {b.problem(concat({head, ": the agent takes the keyword, not its number, and no ", kind, " has number ",
                                      std::to_string(f.keywordNumber), " (evtcus keywords lists them all)"}))};
        return one(concat({"the agent takes the keyword, not its number; ", kind, " ", std::to_string(f.keywordNumber),
                           " is ", quoted(meant)}));
    case qvparse::KeywordSlip::Several: {
        std::vector<std::string> each;
        // Inside an attribute the keywords are simply quoted. For an element each one is shown as
        // a complete element, ready to be copied, because the answer there is one element for each
        // keyword.
        for (const std::string_view k : f.nearest)
            if (!k.empty())
                each.push_back(f.attribute ? quoted(k) : concat({"<", nameOf(f.element), ">", k, "</", nameOf(f.element), ">"}));
        if (f.attribute)
            return {b.problem(concat({head, ": it holds several keywords (", listed(each, "and"), ") where one goes"}))};
        return {b.problem(concat({head, ": it holds several keywords; write one element for each: ", listed(each, "and")}))};
    }
    case qvparse::KeywordSlip::Translated:
        return {b.problem(concat({head, ": keywords are the agent's own English words, whatever the language of the "
                                  "texts; evtcus keywords lists them all"}))};
    case qvparse::KeywordSlip::Near:
        // Leaves the switch for the general wording below, which offers guesses as a question and
        // not as the one correction.
        break;
    }
    std::string message = head;
    if (hasSpace(v))
        message += ": keywords have no spaces";
    // The mark before the question depends on what precedes it: a semicolon after the remark on
    // spaces, a dash straight after the opening words.
    if (!f.nearest[0].empty())
        message += concat({hasSpace(v) ? "; " : " - ", "did you mean ", suggestions(f.nearest), "?"});
    message += " (evtcus keywords lists them all)";
    return {b.problem(message)};
}

// ---- duplicates and replaced values ----------------------------------------------------

const xmlNode *sectionOf(const xmlNode *element) {
    // Null for a missing element and for one whose parent is not an element, such as the
    // document's root. Callers compare the pointers to learn whether two elements share a section.
    return element && element->parent && element->parent->type == XML_ELEMENT_NODE ? element->parent : nullptr;
}

// A code as its element writes it, with the number the loader read where the two differ.
std::string codeAsWritten(std::string_view written, std::uint32_t code) {
    const std::string plain = std::to_string(code);
    // Shows both forms only where they differ: "0x1F" read as 31 gives "0x1F (31)", while "31"
    // gives just "31". An empty written form falls back on the number.
    if (written.empty() || written == plain)
        return plain;
    // Goes through shown to make invisible characters readable, then cuts off the quotation marks
    // at both ends.
    return concat({shown(written).substr(1, shown(written).size() - 2), " (", plain, ")"});
}

// Builds one problem for each of the two elements, each pointing to the other. Index 0 is the
// later element (f.at), index 1 the earlier (f.otherAt), and 1 - i is the opposite one.
std::vector<Problem> duplicate(const Builder &b) {
    const ProblemFact &f = b.fact();
    const SourceSpan later = f.at;
    const SourceSpan earlier = f.otherAt;
    std::string at[2] = {number(later.from.line), number(earlier.from.line)};
    std::vector<Problem> both;
    for (int i = 0; i < 2; ++i) {
        std::string message;
        if (f.kind == ProblemKind::DuplicateEvent) {
            const std::string_view mine = i == 0 ? f.written : f.otherWritten;
            const std::string_view theirs = i == 0 ? f.otherWritten : f.written;
            message = concat({"event class ", *f.value, " code ", codeAsWritten(mine, f.number),
                              " is defined twice: also at line ", at[1 - i],
                              theirs == mine ? std::string() : concat({" as ", codeAsWritten(theirs, f.number)})});
        } else {
            // Texts can clash across sections too. The message then names the other section, since
            // an author looking at one section alone would find no duplicate in it.
            const bool oneSection = sectionOf(f.element) == sectionOf(f.other);
            message = concat({"the display text ", shown(f.value ? *f.value : ""), " is also given at line ", at[1 - i],
                              oneSection ? "; the texts of one section must differ"
                                         : concat({", in another ", tag(sectionOf(i == 0 ? f.other : f.element)),
                                                   " section: sections add to the same list, whose texts must differ"})});
        }
        Problem p = b.problem(message);
        // The Problem was filled from the fact, whose place is the later element's. Setting the
        // place again is what makes the second entry point to the earlier element.
        const SourceSpan here = i == 0 ? later : earlier;
        p.line = here.from.line;
        p.column = here.from.column;
        if (i == 1 && f.otherSlot)
            p.slot = f.otherSlot; // each element's own row
        p.end = placeOf(here.to);
        // Replaces the related entry that Builder added, which for the earlier element would point
        // to itself.
        p.related = {{placeOf((i == 0 ? earlier : later).from), concat({"the same ", f.kind == ProblemKind::DuplicateEvent ? "event" : "text"})}};
        both.push_back(std::move(p));
    }
    // The earlier element first: it is the one the loader's message quotes.
    std::swap(both[0], both[1]);
    return both;
}

std::vector<Problem> replaced(const Builder &b) {
    const ProblemFact &f = b.fact();
    // The line of the earlier section or element, which is the one the agent drops in each of the
    // cases below.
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

// ---- names the schema does not allow -------------------------------------------------

std::vector<std::string> names(std::span<const std::string> allowed) { return {allowed.begin(), allowed.end()}; }

std::vector<Problem> structure(const Builder &b) {
    const ProblemFact &f = b.fact();
    const std::string here = tag(f.element);
    switch (f.kind) {
    case ProblemKind::NamespaceDeclared: {
        const std::string href(f.value.value_or(""));
        Problem p = b.problem(concat({"the declaration xmlns=\"", href, "\" puts ", here,
                                      " and the unprefixed elements in it in a namespace the agent's schema does not "
                                      "use: remove the attribute xmlns"}));
        return {p};
    }
    case ProblemKind::AttributeNotAllowed: {
        // An empty list means that the element takes no attributes at all, which is said outright
        // instead of ending in an empty list.
        const std::string takes = f.allowed.empty() ? std::string("; it takes no attributes")
                                                    : concat({"; it takes ", listed(names(f.allowed), "and")});
        return {b.problem(concat({"attribute ", f.attribute, " is not allowed on ", here, takes}))};
    }
    default: {
        // The parent of the root element is the document node, not an element, so the type decides
        // between naming the parent and speaking of the root. The element itself must not be null
        // here.
        const std::string where = f.element->parent && f.element->parent->type == XML_ELEMENT_NODE
                                      ? concat({" in ", tag(f.element->parent)})
                                      : std::string(" as the document's root");
        const std::string message = concat({"element ", here, " is not allowed", where});
        // A name that differs only in case gets the right spelling and nothing more; the list of
        // allowed names would distract from it.
        if (!f.nearest[0].empty())
            return {b.problem(concat({message, "; names are case-sensitive: write <", f.nearest[0], ">"}))};
        return {b.problem(concat({message, f.allowed.empty() ? std::string(", which holds text only")
                                                             : concat({"; allowed there: ", listed(names(f.allowed), "or")})}))};
    }
    }
}

// ---- the document as XML ---------------------------------------------------------------

struct HtmlEntity {
    const char *name;
    std::uint32_t character;
};

// HTML names that XML does not define, with their code points. Values up to 0xFF can be stored in
// ISO-8859-1 and those above cannot, and entityAdvice chooses its wording by that border.
constexpr HtmlEntity kHtmlEntities[] = {
    {"nbsp", 0xA0},   {"copy", 0xA9},   {"reg", 0xAE},    {"deg", 0xB0},    {"laquo", 0xAB},  {"raquo", 0xBB},
    {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9},
    {"Iacute", 0xCD}, {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ouml", 0xD6},   {"Uacute", 0xDA}, {"Uuml", 0xDC},
    {"szlig", 0xDF},  {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2},  {"auml", 0xE4},   {"ccedil", 0xE7},
    {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA},  {"iacute", 0xED}, {"ntilde", 0xF1}, {"oacute", 0xF3},
    {"ocirc", 0xF4},  {"ouml", 0xF6},   {"uacute", 0xFA}, {"ugrave", 0xF9}, {"uuml", 0xFC},   {"iquest", 0xBF},
    {"iexcl", 0xA1},  {"euro", 0x20AC}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
};

std::string entityAdvice(const std::string &name) {
    // The comparison is exact and case counts: Eacute is U+00C9 and eacute is U+00E9.
    for (const HtmlEntity &e : kHtmlEntities)
        if (name == e.name) {
            if (e.character > 0xFF)
                return concat({"&", name, "; is an HTML entity name, which XML does not know, and its character ",
                               quoted(utf8(e.character)), " has no ISO-8859-1 form: write ",
                               quoted(qvparse::fix::typographic(e.character) ? qvparse::fix::typographic(e.character)->replacement : ""),
                               " instead"});
            // Only characters up to 0xFF get here, so the reference has at most three digits. For
            // eacute, 0xE9 is written as the decimal 233.
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(e.character));
            return concat({"&", name, "; is an HTML entity name, which XML does not know: write the character ",
                           quoted(utf8(e.character)), " itself or ", reference});
        }
    return concat({"&", name, "; is not defined: XML knows only &amp; &lt; &gt; &quot; and &apos;; write the character "
                               "itself or a character reference such as &#233;"});
}

const char *const kBareAmpersand = "a bare & starts a reference in XML: write &amp; for the character &";
const char *const kBareLessThan = "a bare < starts a tag in XML: write &lt; for the character <";

// What to write instead, from libxml2's code for the error and the markup character the
// parser stood after; empty when nothing better than libxml2's words is known.
std::string parseAdvice(const ProblemFact &f) {
    switch (f.error.code) {
    case XML_ERR_UNDECLARED_ENTITY:
        return entityAdvice(std::string(f.error.str1));
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return kBareAmpersand;
    case XML_ERR_NAME_REQUIRED:
        // The parser reports the same error when a name is missing after either markup character,
        // so the character it stood after decides which advice fits. Any other character gets
        // none.
        return f.character == '&' ? kBareAmpersand : f.character == '<' ? kBareLessThan : "";
    case XML_ERR_LT_IN_ATTRIBUTE:
        return kBareLessThan;
    case XML_ERR_UNSUPPORTED_ENCODING: {
        const std::string_view name = qvparse::encodingToWrite(f.error.str1);
        // No standard name is known for this encoding, so libxml2's own words are left to stand
        // alone.
        if (name.empty())
            return "";
        return concat({"editors call it ", quoted(f.error.str1), ", but the declaration takes its standard name: write "
                       "encoding=\"", name, "\""});
    }
    default:
        return "";
    }
}

std::vector<Problem> notWellFormed(const Builder &b) {
    std::string text = concat({"the document is not well-formed XML: ", b.fact().message});
    // Advice is added after the parser's own message and does not replace it, so the message is
    // complete even when the advice is empty.
    if (const std::string advice = parseAdvice(b.fact()); !advice.empty())
        text += concat({" - ", advice});
    return {b.problem(text)};
}

// Every warning of the parser is in the agent's text, also for a document it accepts.
std::vector<Problem> parseWarning(const Builder &b) {
    const ProblemFact &f = b.fact();
    // The unknown version is the one warning that has a correction to offer; the others are passed
    // on in the parser's words.
    if (f.error.code == XML_WAR_UNKNOWN_VERSION)
        return {b.problem(concat({"the declaration says version=", quoted(f.error.str1),
                                  "; the agent's parser reads XML 1.0 and warns in its text: write version=\"1.0\""}))};
    return {b.problem(concat({"the agent's parser warns: ", f.message}))};
}

} // namespace

// The single way in: chooses the wording function by the fact's kind. Each function expects the
// fields its kinds carry, so sending a kind to another function can read a value that is not
// there. The switch has no default label, which lets a compiler that checks enum switches point
// out a kind without a case.
std::vector<Problem> explainFact(const ProblemFact &fact, const qvparse::PlaceBook &places) {
    const Builder b(fact, places);
    switch (fact.kind) {
    case ProblemKind::NotWellFormed:
        return notWellFormed(b);
    case ProblemKind::ParseWarning:
        return parseWarning(b);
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
        // The event named is the first one beyond the limit: with a limit of 1000 it is event
        // 1001. Adding 1L makes the sum a long, as number expects.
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
    case ProblemKind::NamespaceDeclared:
    case ProblemKind::ElementNotAllowed:
    case ProblemKind::AttributeNotAllowed:
        return structure(b);
    }
    // Reached only by a kind outside the enumerators; it gives no problem.
    return {};
}

std::string listed(const std::vector<std::string> &names, const char *conjunction) {
    std::string s;
    // An empty list gives an empty string and a single name stands alone. From two on, the
    // conjunction goes before the last and commas between the others, with no comma before the
    // conjunction: "a, b or c".
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            s += i + 1 == names.size() ? concat({" ", conjunction, " "}) : std::string(", ");
        s += names[i];
    }
    return s;
}

} // namespace evtcus
