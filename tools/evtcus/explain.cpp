// The author's-terms messages for texts, keywords, codes and event IDs. Every verdict comes
// from the library (storeCusText, parseNumStr, the vocabulary lookups); this file only words it.
#include "explain.h"

#include <libxml/xmlstring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/diag.h"
#include "load/values.h"
#include "qvparseXML.h"
#include "text.h"
#include "vocab/tables.h"
#include "vocab/vocab.h"

namespace evtcus {

namespace {

// The header's map has a column per code, and its last column is never written: codes
// from this one on are refused.
constexpr std::uint32_t kFirstRefusedCode = EVTCUS_NUM_CODES - 1;
constexpr std::size_t kMostSuggestions = 3;
constexpr std::size_t kExcerptCharacters = 20;
constexpr std::uint32_t kLatin1Last = 0xFF;

std::string quoted(std::string_view s) { return concat({"\"", s, "\""}); }

// Decodes the UTF-8 character at text; its length in *length (1 for a stray byte).
std::uint32_t codePointAt(const char *text, std::size_t available, int *length) {
    *length = static_cast<int>(std::min<std::size_t>(available, 4));
    const int c = xmlGetUTF8Char(reinterpret_cast<const unsigned char *>(text), length);
    if (c < 0) {
        *length = 1;
        return static_cast<unsigned char>(*text);
    }
    return static_cast<std::uint32_t>(c);
}

struct Characters {
    std::size_t count = 0;              // characters
    std::optional<std::size_t> outside; // byte offset of the first without an ISO-8859-1 form
    std::uint32_t outsideCodePoint = 0;
    int outsideLength = 0;
};

Characters characters(std::string_view text) {
    Characters found;
    for (std::size_t at = 0; at < text.size();) {
        int length = 0;
        const std::uint32_t c = codePointAt(text.data() + at, text.size() - at, &length);
        if (c > kLatin1Last && !found.outside) {
            found.outside = at;
            found.outsideCodePoint = c;
            found.outsideLength = length;
        }
        ++found.count;
        at += static_cast<std::size_t>(length);
    }
    return found;
}

// The usual typographic characters a word processor puts in, and what to type instead.
const char *typographicHint(std::uint32_t c) {
    switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032:
        return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033:
        return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212:
        return "-";
    case 0x2026:
        return "...";
    case 0x2022:
        return "*";
    case 0x20AC:
        return "EUR";
    case 0x2122:
        return "(TM)";
    default:
        return nullptr;
    }
}

std::string codePoint(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The first characters of a text, to show which one is meant.
std::string excerpt(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t n = 0; end < text.size() && n < kExcerptCharacters; ++n) {
        int length = 0;
        codePointAt(text.data() + end, text.size() - end, &length);
        end += static_cast<std::size_t>(length);
    }
    return concat({quoted(text.substr(0, end)), end < text.size() ? "..." : ""});
}

Explanation notLatin1(std::string_view text, const Characters &chars, std::string_view what) {
    const std::string character(text.substr(*chars.outside, static_cast<std::size_t>(chars.outsideLength)));
    std::string message = concat({what, " holds ", quoted(character), " (", codePoint(chars.outsideCodePoint),
                                  "), which has no ISO-8859-1 form, the character set the agent stores texts in"});
    if (const char *hint = typographicHint(chars.outsideCodePoint))
        message += concat({"; write ", quoted(hint), " instead"});
    return {EVTCUS_ERR_XML, message, Anchor::Character, character};
}

Explanation tooLong(std::string_view text, std::size_t fieldSize, const Characters &chars, std::string_view what) {
    std::string message = concat({what, " is ", std::to_string(text.size()),
                                  " bytes long as the agent counts them (UTF-8); it takes at most ",
                                  std::to_string(fieldSize - 1), " bytes"});
    if (!chars.outside && chars.count != text.size())
        message += concat({" (it has ", std::to_string(chars.count),
                           " characters: accented letters take two bytes of UTF-8 each, and the limit counts bytes)"});
    Explanation e{EVTCUS_ERR_TOO_LONG, message, Anchor::Element, ""};
    e.value = std::string(text);
    e.limit = static_cast<long>(fieldSize - 1);
    return e;
}

Explanation lineFeed(std::string_view text, std::string_view what) {
    const std::size_t at = text.find('\n');
    return {EVTCUS_ERR_LINE_BREAK,
            concat({what, " holds a line break after ", excerpt(text.substr(0, at)),
                    "; the agent shows texts on one line: join the lines"}),
            Anchor::LineFeed, ""};
}

// ---- keywords --------------------------------------------------------------------------

struct VocabularyInfo {
    const char *noun;
    std::vector<std::string_view> keywords;
};

VocabularyInfo info(Vocabulary v) {
    VocabularyInfo result;
    auto add = [&result](const auto &table) {
        for (const qvparse::EvtNameId &row : table)
            result.keywords.emplace_back(row.name);
    };
    switch (v) {
    case Vocabulary::Class:
        result.noun = "class";
        add(qvparse::evtClassTable);
        break;
    case Vocabulary::Severity:
        result.noun = "severity";
        add(qvparse::evtSeverityTable);
        break;
    case Vocabulary::LogLocation:
        result.noun = "log location";
        add(qvparse::evtLogLocationTable);
        break;
    }
    return result;
}

// Whether the library's own lookup knows the keyword.
bool known(Vocabulary v, const char *value) {
    switch (v) {
    case Vocabulary::Class: {
        std::uint16_t id = 0;
        return qvparse::getEvtClassId(value, &id) == EVTCUS_OK;
    }
    case Vocabulary::Severity: {
        // 0 is both "unknown" and the answer for a name the table lacks.
        std::uint8_t number = 0;
        getEvtInternalSeverityId(value, &number);
        return std::strcmp(getEvtInternalStrSeverity(number), value) == 0;
    }
    case Vocabulary::LogLocation: {
        std::uint8_t id = 0; // no location has id 0: the lookup writes only on a match
        qvparse::getEvtLogLocationId(value, &id);
        return id != 0;
    }
    }
    return false;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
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

std::string lowerTrimmed(std::string_view value) {
    std::string s;
    for (char c : value)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The nearest keywords, closest first; only those close enough to be a slip.
std::vector<std::string_view> nearest(const VocabularyInfo &vocabulary, std::string_view value) {
    const std::string wanted = lowerTrimmed(value);
    const std::size_t tolerance = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    for (std::string_view keyword : vocabulary.keywords) {
        const std::size_t d = editDistance(wanted, keyword);
        if (d <= tolerance)
            scored.emplace_back(d, keyword);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string_view> best;
    for (const auto &[d, keyword] : scored)
        if (best.size() < kMostSuggestions && d <= scored.front().first + 1)
            best.push_back(keyword);
    return best;
}

std::string suggestions(const std::vector<std::string_view> &keywords) {
    std::string s;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        s += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + quoted(keywords[i]);
    return s;
}

bool hasSpace(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A well-written decimal (optional minus, no leading zero): refused by the number parser
// only for its size.
bool decimalDigits(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text[0] != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The library's own verdict on the character set alone: the text with its line breaks made
// spaces, into a field it fits.
bool hasNoLatin1Form(std::string_view text) {
    std::string probe(text);
    std::replace(probe.begin(), probe.end(), '\n', ' ');
    std::vector<char> field(probe.size() + 1);
    qvparse::Diag scratch;
    return qvparse::storeCusText(scratch, probe.c_str(), field, "") == EVTCUS_ERR_XML;
}

} // namespace

std::string plainForm(std::string_view character) {
    const Characters chars = characters(character);
    const char *hint = chars.count == 1 && chars.outside ? typographicHint(chars.outsideCodePoint) : nullptr;
    return hint ? hint : "";
}

std::string numberWithValue(const char *text, std::uint32_t value) {
    const std::string_view t(text);
    if (t.find("0x") == std::string_view::npos && t.find("0X") == std::string_view::npos)
        return std::string(t);
    return concat({t, " = ", std::to_string(value)});
}

std::vector<Explanation> explainText(const char *text, std::span<char> field, std::string_view what) {
    qvparse::Diag scratch; // the loader's own message is not the author's
    const std::uint32_t status = qvparse::storeCusText(scratch, text, field, "");
    if (status == EVTCUS_OK)
        return {};
    if (status == EVTCUS_ERR_NO_TEXT)
        return {Explanation{status, concat({what, " is empty; give it a text or leave the element out"}),
                            Anchor::Element, ""}};
    const std::string_view t(text);
    const Characters chars = characters(t);
    std::vector<Explanation> found;
    if (status == EVTCUS_ERR_TOO_LONG)
        found.push_back(tooLong(t, field.size(), chars, what));
    else if (status == EVTCUS_ERR_LINE_BREAK)
        found.push_back(lineFeed(t, what));
    if (!found.empty() && hasNoLatin1Form(t) && chars.outside)
        found.push_back(notLatin1(t, chars, what));
    else if (status == EVTCUS_ERR_XML && chars.outside)
        found.push_back(notLatin1(t, chars, what));
    if (found.empty())
        found.push_back({status, concat({what, " cannot be stored"}), Anchor::Element, ""});
    return found;
}

std::optional<Explanation> explainKeyword(Vocabulary vocabulary, const char *value, std::string_view what,
                                          Anchor anchor) {
    // Asked of every keyword a load stores: the known ones must cost no more than the lookup.
    if (value && known(vocabulary, value))
        return std::nullopt;
    const VocabularyInfo v = info(vocabulary);
    const std::string needle = anchor == Anchor::Attribute ? std::string(what) : "";
    if (!value)
        return Explanation{0, concat({what, " is missing; it takes a ", v.noun, " keyword (evtcus keywords)"}),
                           Anchor::Element, ""};
    std::string message = concat({what, " ", quoted(value), " is not a ", v.noun, " keyword"});
    if (hasSpace(value))
        message += ": keywords have no spaces";
    const std::vector<std::string_view> close = nearest(v, value);
    if (!close.empty())
        message += concat({hasSpace(value) ? "; " : " - ", "did you mean ", suggestions(close), "?"});
    message += " (evtcus keywords lists them all)";
    return Explanation{0, message, anchor, needle};
}

std::optional<Explanation> explainCode(const char *text) {
    if (!text)
        return Explanation{0,
                           concat({"code is missing; it takes the event's code within its class, 0 to ",
                                   std::to_string(kFirstRefusedCode - 1)}),
                           Anchor::Element, ""};
    std::uint32_t value = 0;
    const std::string allowed =
        concat({"codes are 0 to ", std::to_string(kFirstRefusedCode - 1), ", decimal or 0x hexadecimal"});
    if (qvparse::parseNumStr(text, &value) != EVTCUS_OK)
        return Explanation{0, concat({"code ", quoted(text), " is not a number: ", allowed}), Anchor::Attribute,
                           "code"};
    if (value >= kFirstRefusedCode)
        return Explanation{EVTCUS_ERR_CODE_RANGE,
                           concat({"code ", numberWithValue(text, value), " is too large: ", allowed}),
                           Anchor::Attribute, "code"};
    return std::nullopt;
}

std::optional<Explanation> explainEventId(const char *text) {
    if (!text)
        return std::nullopt; // the loader passes an empty id over
    std::uint32_t value = 0;
    if (qvparse::parseNumStr(text, &value) != EVTCUS_OK)
        return Explanation{EVTCUS_ERR_NUM_FORMAT,
                           concat({"event ID ", quoted(text),
                                   decimalDigits(text) ? " is out of range: decimal IDs are -2147483648 to "
                                                         "2147483647; write larger ones as 0x hexadecimal, up to "
                                                         "0xFFFFFFFF"
                                                       : " is not a number: write it in decimal (no sign, no "
                                                         "leading zero) or as 0x hexadecimal"}),
                           Anchor::Element, ""};
    if (value == 0) {
        Explanation e{0,
                      concat({"event ID ", quoted(text),
                              " is zero: the agent loads the event but reports the ID as invalid"}),
                      Anchor::Element, ""};
        e.warning = true;
        return e;
    }
    return std::nullopt;
}

} // namespace evtcus
