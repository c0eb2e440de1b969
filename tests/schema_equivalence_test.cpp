// The shipped reference schema against the enumerated schema it replaced: both give the same verdict on every
// document of a corpus generated here (numbers, keywords, mutated examples, random documents); the compact parse gives the same tree.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "xml/owned.h"
#include "support/fixtures.h"
#include "vocab/tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng";
// The older schema is kept as a fixture and serves as the reference for the verdicts. A deliberate
// change of what the shipped schema accepts has to be made in both.
const fs::path kEnumerated = qvtest::fixture("equivalence") / "enumerated.rng";
const fs::path kExamples = fs::path(QVPARSEXML_SOURCE_DIR) / "examples";

// No network access, and no parser messages for the documents that are malformed on purpose.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Codes run from 0 to 299, well past 255, so both sides of that boundary are covered in each
// spelling.
constexpr int kHighestCode = 299;
constexpr int kLongestDecimal = 30;
constexpr int kLongestHex = 12;
constexpr int kRandomDocuments = 4000;

using DocPtr = qvparse::OwnedDoc;
using SchemaPtr = qvparse::OwnedRelaxNG;

// Takes the place of libxml2's default error output. Refusals are expected here by the thousand
// and would flood the log.
void quiet(void *, xmlErrorPtr) {}

// Returns null when the schema does not compile, which Comparison::ready reports. The parser
// context is freed on return, and the schema does not depend on it.
SchemaPtr compile(const fs::path &file) {
    const qvparse::OwnedRelaxNGParserCtxt parser(xmlRelaxNGNewParserCtxt(file.string().c_str()));
    xmlRelaxNGSetParserStructuredErrors(parser.get(), quiet, nullptr);
    return SchemaPtr(xmlRelaxNGParse(parser.get()));
}

// libxml2 returns 0 for a valid document, a positive number for an invalid one and -1 for an
// internal error, so an internal error counts as refused. A new context for each call keeps one
// document's state from reaching the next.
bool accepts(xmlRelaxNGPtr schema, xmlDocPtr doc) {
    const qvparse::OwnedRelaxNGValidCtxt ctxt(xmlRelaxNGNewValidCtxt(schema));
    xmlRelaxNGSetValidStructuredErrors(ctxt.get(), quiet, nullptr);
    return xmlRelaxNGValidateDoc(ctxt.get(), doc) == 0;
}

// libxml2 allocates the text and the caller has to free it, which the owning wrapper does after
// the copy has been made.
std::string dump(xmlDocPtr doc) {
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    const qvparse::OwnedXmlString owned(text);
    return std::string(reinterpret_cast<const char *>(owned.get()), static_cast<std::size_t>(size));
}

// Validates documents against both schemas and keeps what they disagree on.
class Comparison {
  public:
    Comparison() : shipped_(compile(kShipped)), enumerated_(compile(kEnumerated)) {}
    bool ready() const { return shipped_ && enumerated_; }

    // The document is validated by both schemas but counted once, under the shipped schema's
    // verdict. A difference is kept with the document's full text, because the caller may free or
    // change the tree afterwards.
    void compare(xmlDocPtr doc, const std::string &label) {
        const bool verdict = accepts(shipped_.get(), doc);
        if (verdict != accepts(enumerated_.get(), doc))
            differences_.push_back(label + (verdict ? " (only the shipped schema accepts)\n" : " (only the enumerated schema accepts)\n") + dump(doc));
        ++(verdict ? accepted_ : refused_);
    }

    // Documents that are not well-formed never reach a schema; they are counted apart.
    void compareText(const std::string &document, const std::string &label) {
        DocPtr doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "corpus.xml", nullptr, kParseOptions));
        if (!doc) {
            ++malformed_;
            return;
        }
        compare(doc.get(), label);
    }

    // The text after EXPECT_TRUE is evaluated only on failure, so front() is not called on an
    // empty list. The two counts guard against a corpus that proves nothing: if all documents were
    // refused, for instance, the schemas would agree without having been tested on a valid one.
    void expectNoDifference() const {
        EXPECT_TRUE(differences_.empty()) << differences_.size() << " differing verdicts; the first:\n" << differences_.front();
        EXPECT_GT(accepted_, 0) << "the corpus holds no accepted document";
        EXPECT_GT(refused_, 0) << "the corpus holds no refused document";
    }
    int malformed() const { return malformed_; }
    int accepted() const { return accepted_; }
    int refused() const { return refused_; }

  private:
    SchemaPtr shipped_;
    SchemaPtr enumerated_;
    std::vector<std::string> differences_;
    int accepted_ = 0;
    int refused_ = 0;
    int malformed_ = 0;
};

// GoogleTest creates a new fixture for each test, so both schemas are compiled and the counts
// start at zero each time. A test body merely feeds documents; the verdict on them falls in
// TearDown, which therefore also demands at least one accepted and one refused document from every
// test.
class SchemaEquivalence : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(comparison.ready()) << "a schema did not compile: " << kShipped << ", " << kEnumerated; }
    void TearDown() override { comparison.expectNoDifference(); }
    Comparison comparison;
};

// ---- number spellings ---------------------------------------------------------------------

// Lower-case hexadecimal digits.
std::string hexDigits(unsigned n) {
    // Sixteen characters are more than the eight a 32-bit number needs, so to_chars does not run
    // out of room. It adds no prefix and no leading zeros.
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n, 16).ptr);
}

// Raises the characters at positions 0, 2, 4 and so on: 299 is 12b in hexadecimal and becomes 12B,
// and "ff" becomes "Ff".
std::string alternateCase(std::string s) {
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

// Every character written as a character reference, decimal or hexadecimal.
std::string asReferences(const std::string &s, bool hex) {
    // Works on bytes, so it is meant for ASCII: a multi-byte character would become several
    // unrelated references. "5" gives &#x35; or &#53;, which the parser turns back into "5", so
    // the verdict must be that of the plain spelling.
    std::string out;
    for (unsigned char c : s)
        out += hex ? "&#x" + hexDigits(c) + ";" : "&#" + std::to_string(c) + ";";
    return out;
}

// The last ASCII digit replaced by the same digit of another script (UTF-8).
std::string foreignLastDigit(std::string s, const std::string &zero) {
    // Adding the digit to the last byte of the script's zero is enough, because the ten digits
    // follow one another within that byte: D9 A0 plus 5 is D9 A5, the Arabic-Indic five. In "0x1F"
    // the last ASCII digit is the 1, so that one is replaced.
    const auto at = s.find_last_of("0123456789");
    if (at == std::string::npos)
        return s;
    std::string digit = zero;
    digit.back() = static_cast<char>(digit.back() + (s[at] - '0'));
    return s.replace(at, 1, digit);
}

const std::vector<std::string> kForeignZeros = {"\xD9\xA0", "\xEF\xBC\x90", "\xE0\xA5\xA6"}; // Arabic-Indic, fullwidth, Devanagari

// One number written every way a document might write it, well or badly.
std::vector<std::string> spellings(const std::string &decimal, const std::string &hex) {
    // Gives 420 spellings: 66 around the decimal form, 66 around the upper-case hexadecimal form,
    // and 288 from 6 prefixes, 4 runs of zeros, 3 digit strings and 4 surroundings. Repeats are
    // not removed. hex must not be empty, since its first digit is used alone.
    std::vector<std::string> out;
    auto around = [&](const std::string &s) {
        // Tab, line feed and carriage return are written as references because a parser turns the
        // literal characters in an attribute value into spaces. As references they reach the
        // schema unchanged.
        for (const char *before : {"", " ", "&#9;", "&#10;", "&#13;", "+", "-", "0", "00", "\xC2\xA0"})
            for (const char *after : {"", " ", "&#9;", "&#10;", "x", ".0"})
                out.push_back(before + s + after);
        out.push_back(asReferences(s, true));
        out.push_back(asReferences(s, false));
        if (!s.empty())
            out.push_back(asReferences(s.substr(0, 1), true) + s.substr(1));
        for (const auto &zero : kForeignZeros)
            out.push_back(foreignLastDigit(s, zero));
    };
    around(decimal);
    for (const char *prefix : {"0x", "0X", "x", "0", "0x0x", "0y"})
        for (const char *zeros : {"", "0", "00", "0000000000"})
            for (const std::string &digits : {hex, alternateCase(hex), std::string(1, hex[0])}) {
                const std::string s = prefix + std::string(zeros) + digits;
                out.push_back(s);
                out.push_back(s + " ");
                out.push_back(" " + s);
                out.push_back("-" + s);
            }
    std::string upper = hex;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The prefix keeps its small x while the digits are upper case, so for 255 this is 0xFF with
    // the same surroundings as the decimal form.
    around("0x" + upper);
    return out;
}

std::vector<std::string> codeSpellings() {
    // Forms that belong to no particular number: a prefix or sign alone, a sign after the prefix,
    // an exponent, a binary prefix, a blank inside, and a foreign digit after 0x.
    std::vector<std::string> out = {"", " ", "0x", "0X", "x", "-", "+", "-0", "0x-1", "0x+1", "1e2", "0b1", "25 5", "0x 5", "0x\xD9\xA3"};
    for (int n = 0; n <= kHighestCode; ++n)
        for (auto &s : spellings(std::to_string(n), hexDigits(static_cast<unsigned>(n))))
            out.push_back(std::move(s));
    return out;
}

// Decimal IDs of 1 to 30 digits and hexadecimal IDs of 1 to 12 significant digits, both
// signs, with and without leading zeros.
std::vector<std::string> idSpellings() {
    // The limits of 32-bit numbers, each with its neighbour: 4294967295 and 4294967296 unsigned,
    // 2147483647 and 2147483648 signed, and the negative pair. The rest are the spellings of zero
    // and forms without digits.
    std::vector<std::string> out = {"0", "-0", "00", "0x", "0X", "0x0", "0x00000000000", "", " ", "x1", "-", "4294967295",
                                    "4294967296", "2147483647", "2147483648", "-2147483648", "-2147483649", "0xFFFFFFFF", "0x100000000"};
    // Has 31 digits, so kLongestDecimal must not exceed that, or the longest prefixes would all be
    // the same. The 16 hexadecimal digits below limit kLongestHex in the same way.
    const std::string digits = "1234567890987654321012345678901";
    for (int length = 1; length <= kLongestDecimal; ++length) {
        const std::string decimal = digits.substr(0, static_cast<std::size_t>(length));
        // The largest number of each length. Together with the prefix that starts with 1 it
        // brackets a limit inside a length: of ten digits, 1234567890 is below 4294967296 and
        // 9999999999 is above.
        const std::string nines(static_cast<std::size_t>(length), '9');
        for (const std::string &d : {decimal, nines})
            for (const char *before : {"", "-", "+", "0", "-0", " "})
                out.push_back(before + d);
    }
    const std::string hexes = "1f2E3d4C5b6A7089";
    for (int length = 1; length <= kLongestHex; ++length) {
        const std::string hex = hexes.substr(0, static_cast<std::size_t>(length));
        for (const char *prefix : {"0x", "0X", "-0x", "x", "0x0x"})
            for (const char *zeros : {"", "0", "000"})
                for (const char *after : {"", " ", "g"})
                    out.push_back(prefix + std::string(zeros) + hex + after);
    }
    for (auto &s : spellings("123", "7b"))
        out.push_back(std::move(s));
    return out;
}

// Both arguments go in as raw XML. The code must be fit for a quoted attribute value, and
// idElement is a complete element.
std::string eventDocument(const std::string &code, const std::string &idElement) {
    return "<eventCustomization><events><event class=\"battery\" code=\"" + code + "\"><name>n</name>" + idElement +
           "</event></events></eventCustomization>";
}

// ---- keywords ------------------------------------------------------------------------------

template <std::size_t N>
std::vector<std::string> names(const std::array<qvparse::EvtNameId, N> &table) {
    std::vector<std::string> out;
    for (const auto &row : table)
        out.emplace_back(row.name);
    return out;
}

const std::vector<std::string> kClasses = names(qvparse::evtClassTable);
const std::vector<std::string> kSeverities = names(qvparse::evtSeverityTable);
const std::vector<std::string> kLocations = names(qvparse::evtLogLocationTable);

// Every keyword of every table, and near misses of the given table's keywords.
std::vector<std::string> keywordCandidates(const std::vector<std::string> &table) {
    // The keywords of the other tables are included because a keyword in the wrong slot, such as a
    // severity where a class belongs, is an error both schemas must see.
    std::vector<std::string> out = {"", " ", "&#9;"};
    for (const auto *t : {&kClasses, &kSeverities, &kLocations})
        out.insert(out.end(), t->begin(), t->end());
    for (const auto &k : table) {
        std::string upper = k, first = k;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Needs upper to be finished, as its first letter is taken from there: "battery" gives
        // "BATTERY" and then "Battery".
        first[0] = upper[0];
        // Most of these are near misses, but the one with its first letter as a reference is the
        // keyword itself once parsed: &#x62;attery is "battery". The no-break space and the
        // zero-width space test characters that look like a blank or like nothing.
        for (const std::string &s : {upper, first, " " + k, k + " ", k + "&#9;", k + "s", k.substr(0, k.size() - 1), k.substr(1),
                                     k + k, asReferences(k.substr(0, 1), true) + k.substr(1), k + "\xC2\xA0", k + "&#x200B;"})
            out.push_back(s);
        // "power_management" becomes "power-management". A keyword without an underscore stays as
        // it is and adds an ordinary valid candidate.
        std::string dashed = k;
        for (char &c : dashed)
            if (c == '_')
                c = '-';
        out.push_back(dashed);
    }
    return out;
}

// ---- structural mutations ------------------------------------------------------------------

std::vector<xmlNodePtr> elementsInOrder(xmlNodePtr node) {
    // Elements in document order, a parent before its children, with text and comments left out.
    // The order depends on the structure alone, so index i names the same element in a document
    // and in its copy.
    std::vector<xmlNodePtr> out;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE) {
                out.push_back(n);
                walk(n->children);
            }
    };
    walk(node);
    return out;
}

const xmlChar *x(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

const char *const kElementNames[] = {"eventCustomization", "severities", "severity", "logLocations", "log", "classes", "class",
                                     "events", "event", "name", "description", "cause", "action", "id", "language", "Event", "unknown"};

// A change to a tree, with its name for the label. apply gets the document as well, because new
// nodes must be created for the document that will own them.
struct Mutation {
    std::string name;
    std::function<void(xmlDocPtr, xmlNodePtr)> apply;
};

// An element has 28 mutations, 11 of structure and 17 renamings, plus 3 for each of its
// attributes, so an event with class and code has 34. The element is just read here. The functions
// are applied to a copy, so they capture attribute names by value and hold no pointer into the
// original.
std::vector<Mutation> mutationsOf(xmlNodePtr element) {
    std::vector<Mutation> out = {
        {"remove", [](xmlDocPtr, xmlNodePtr e) { xmlUnlinkNode(e), xmlFreeNode(e); }},
        {"duplicate", [](xmlDocPtr, xmlNodePtr e) { xmlAddNextSibling(e, xmlCopyNode(e, 1)); }},
        {"empty", [](xmlDocPtr, xmlNodePtr e) { xmlNodeSetContent(e, nullptr); }},
        {"text first", [](xmlDocPtr d, xmlNodePtr e) {
             // Goes before the first child if there is one, as xmlAddChild would append it at the
             // end.
             xmlNodePtr t = xmlNewDocText(d, x("t"));
             e->children ? xmlAddPrevSibling(e->children, t) : xmlAddChild(e, t);
         }},
        {"blank text first", [](xmlDocPtr d, xmlNodePtr e) { xmlAddChild(e, xmlNewDocText(d, x(" \n "))); }},
        {"child element", [](xmlDocPtr d, xmlNodePtr e) { xmlAddChild(e, xmlNewDocNode(d, nullptr, x("b"), nullptr)); }},
        {"comment and pi", [](xmlDocPtr d, xmlNodePtr e) { xmlAddChild(e, xmlNewDocComment(d, x("c"))), xmlAddChild(e, xmlNewDocPI(d, x("p"), nullptr)); }},
        {"unknown attribute", [](xmlDocPtr, xmlNodePtr e) { xmlSetProp(e, x("extra"), x("1")); }},
        {"namespaced", [](xmlDocPtr, xmlNodePtr e) { xmlSetNs(e, xmlNewNs(e, x("urn:other"), x("o"))); }},
        {"lifted", [](xmlDocPtr, xmlNodePtr e) {
             // The parent is noted first, because unlinking clears the element's own pointer to
             // it. The root's parent is the document and not an element, so the root stays where
             // it is.
             if (e->parent && e->parent->type == XML_ELEMENT_NODE) {
                 xmlNodePtr parent = e->parent;
                 xmlUnlinkNode(e);
                 xmlAddNextSibling(parent, e);
             }
         }},
        {"wrapped", [](xmlDocPtr d, xmlNodePtr e) {
             // The wrapper takes the parent's name, which nests an element in a second one of the
             // same kind, or "events" where the parent has no name. It must replace the element
             // before it takes it in, since the replacement needs the element still in its old
             // place.
             xmlNodePtr wrapper = xmlNewDocNode(d, nullptr, e->parent && e->parent->name ? e->parent->name : x("events"), nullptr);
             xmlReplaceNode(e, wrapper);
             xmlAddChild(wrapper, e);
         }},
    };
    for (const char *name : kElementNames)
        out.push_back({std::string("renamed ") + name, [name](xmlDocPtr, xmlNodePtr e) { xmlNodeSetName(e, x(name)); }});
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        const std::string attr = reinterpret_cast<const char *>(a->name);
        out.push_back({"without " + attr, [attr](xmlDocPtr, xmlNodePtr e) { xmlUnsetProp(e, x(attr.c_str())); }});
        out.push_back({"empty " + attr, [attr](xmlDocPtr, xmlNodePtr e) { xmlSetProp(e, x(attr.c_str()), x("")); }});
        out.push_back({"moved " + attr, [attr](xmlDocPtr, xmlNodePtr e) {
                           // xmlGetProp returns a copy, which is freed whether or not it was used.
                           // The attribute stays on the element too, and the child receives it if
                           // the first child node is an element.
                           xmlChar *v = xmlGetProp(e, x(attr.c_str()));
                           if (e->children && e->children->type == XML_ELEMENT_NODE)
                               xmlSetProp(e->children, x(attr.c_str()), v);
                           xmlFree(v);
                       }});
    }
    return out;
}

// Takes all files of the broken folder, including one that does not parse, so callers have to
// check the parsed document for null.
std::vector<fs::path> wellFormedExamples() {
    std::vector<fs::path> out = {kExamples / "complete.xml"};
    for (const auto &entry : fs::directory_iterator(kExamples / "broken"))
        out.push_back(entry.path());
    return out;
}

// ---- random documents from the grammar -----------------------------------------------------

class RandomDocument {
  public:
    // The fixed seed makes a run repeatable and lets the number in a label lead back to its
    // document. That holds for one toolchain: the standard does not prescribe the numbers
    // uniform_int_distribution draws from the generator.
    explicit RandomDocument(unsigned seed) : random_(seed), codes_(codeSpellings()), ids_(idSpellings()) {}

    std::string next() {
        std::string doc = "<eventCustomization>";
        // Zero to five sections in random order, with repeats, so missing, doubled and misplaced
        // sections all occur.
        for (int n = below(6); n > 0; --n)
            doc += section();
        return doc + "</eventCustomization>";
    }

  private:
    // Gives 0 to n - 1, so n must be at least 1, and pick must not be given an empty list.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool oneIn(int n) { return below(n) == 0; }
    const std::string &pick(const std::vector<std::string> &from) { return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))]; }
    // Mostly valid keywords, sometimes any candidate.
    const std::string &keyword(const std::vector<std::string> &table, const std::vector<std::string> &near) { return oneIn(8) ? pick(near) : pick(table); }
    std::string text() {
        // Includes content that is no plain text: an element, a comment between two texts, and a
        // CDATA section.
        static const std::vector<std::string> texts = {"", "Text", " ", "Caf\xC3\xA9", "a&amp;b", "<![CDATA[c]]>", "<b/>", "t<!--c-->u", "line&#10;feed"};
        return oneIn(3) ? pick(texts) : "Text";
    }
    std::string element(const std::string &name, const std::string &attrs, const std::string &content) {
        return "<" + name + attrs + ">" + content + "</" + name + ">";
    }
    // Leaves the attribute out once in thirty times. The value is inserted without escaping, so
    // the references in the candidates stay references.
    std::string attr(const std::string &name, const std::string &value) { return oneIn(30) ? "" : " " + name + "=\"" + value + "\""; }

    // The same shape serves severities, log locations and classes. Now and then the child has a
    // wrong name or the section an attribute it should not have.
    std::string keyed(const char *section, const char *child, const char *key, const std::vector<std::string> &table) {
        std::string content;
        for (int n = below(5); n > 0; --n)
            content += element(oneIn(25) ? "bogus" : child, attr(key, keyword(table, near(table))), text());
        return element(section, oneIn(40) ? " x=\"1\"" : "", content);
    }
    // Compares addresses, not contents: callers must pass one of the three constants themselves. A
    // copy of a table would be taken for the log locations.
    const std::vector<std::string> &near(const std::vector<std::string> &table) {
        if (&table == &kClasses)
            return nearClasses_;
        return &table == &kSeverities ? nearSeverities_ : nearLocations_;
    }
    std::string event() {
        static const char *const texts[] = {"name", "description", "cause", "action"};
        std::string content;
        // Up to seven children in any order and number, so an event may have its name after the
        // severity, twice or not at all. Three draws of seven go to the default branch, which
        // picks among the four text elements.
        for (int n = below(8); n > 0; --n) {
            switch (below(7)) {
            case 0: content += element("severity", "", keyword(kSeverities, nearSeverities_)); break;
            case 1: content += element("log", "", keyword(kLocations, nearLocations_)); break;
            case 2: content += element("id", "", oneIn(3) ? pick(ids_) : std::to_string(below(100000))); break;
            case 3: content += element(oneIn(20) ? "level" : "name", "", text()); break;
            default: content += element(texts[below(4)], "", text()); break;
            }
        }
        // Two codes in three are plain numbers from 0 to 254. If each were drawn from the odd
        // spellings, few events would be valid and the accepted side would be thin.
        const std::string code = oneIn(3) ? pick(codes_) : std::to_string(below(255));
        return element("event", attr("class", keyword(kClasses, nearClasses_)) + attr("code", code), content);
    }
    std::string section() {
        switch (below(7)) {
        case 0: return keyed("severities", "severity", "level", kSeverities);
        case 1: return keyed("logLocations", "log", "location", kLocations);
        case 2: return keyed("classes", "class", "id", kClasses);
        case 3: return element("language", "", text());
        case 4: return oneIn(5) ? element("unknownSection", "", "") : element("events", "", "");
        // Draws 5 and 6 come here, so two sections in seven hold up to five events.
        default: {
            std::string events;
            for (int n = below(6); n > 0; --n)
                events += event();
            return element("events", "", events);
        }
        }
    }

    std::mt19937 random_;
    std::vector<std::string> codes_, ids_;
    // Built once for each generator, as the lists are long and are drawn from for every document.
    std::vector<std::string> nearClasses_ = keywordCandidates(kClasses);
    std::vector<std::string> nearSeverities_ = keywordCandidates(kSeverities);
    std::vector<std::string> nearLocations_ = keywordCandidates(kLocations);
};

// ---- the corpus ----------------------------------------------------------------------------

TEST_F(SchemaEquivalence, EventCodesInEverySpelling) {
    for (const auto &code : codeSpellings())
        comparison.compareText(eventDocument(code, "<id>5</id>"), "code \"" + code + "\"");
    // All the spellings are legal in an attribute value, so a malformed document would point to a
    // mistake in the generator and not to a difference between the schemas.
    EXPECT_EQ(comparison.malformed(), 0);
}

// An event child holding the value as plain text, CDATA, or beside a comment, a
// processing instruction or an element.
const char *const kChildForms[] = {"@", "<![CDATA[@]]>", "@<!--c-->", "<?p?>@", "@<b/>"};

// form is taken by value because replace changes it. It must contain an '@'; without one replace
// would throw.
std::string child(const std::string &name, const std::string &value, std::string form) {
    return "<" + name + ">" + form.replace(form.find('@'), 1, value) + "</" + name + ">";
}

TEST_F(SchemaEquivalence, EventIdsOfEveryLengthAndForm) {
    for (const auto &id : idSpellings())
        for (const char *form : kChildForms)
            comparison.compareText(eventDocument("1", child("id", id, form)), "id \"" + id + "\" as " + form);
    // Values split by markup: a comment or a CDATA section divides the content into several nodes,
    // so a schema sees 12 only if the pieces are joined. The last two have no text at all.
    for (const char *split : {"<id>1<!--c-->2</id>", "<id>0<!--c-->x1</id>", "<id>-<![CDATA[1]]></id>", "<id/>", "<id><b/></id>"})
        comparison.compareText(eventDocument("1", split), split);
}

TEST_F(SchemaEquivalence, KeywordsAndNearMissesInEverySlot) {
    for (const auto &k : keywordCandidates(kSeverities)) {
        comparison.compareText("<eventCustomization><severities><severity level=\"" + k + "\">t</severity></severities></eventCustomization>", "level " + k);
        // An event holds its severity and log as element content, so these also go through the
        // five child forms. The class of an event is an attribute and has just the one form.
        for (const char *form : kChildForms)
            comparison.compareText(eventDocument("1", child("severity", k, form)), "event severity " + k + " as " + form);
    }
    for (const auto &k : keywordCandidates(kLocations)) {
        comparison.compareText("<eventCustomization><logLocations><log location=\"" + k + "\">t</log></logLocations></eventCustomization>", "location " + k);
        for (const char *form : kChildForms)
            comparison.compareText(eventDocument("1", child("log", k, form)), "event log " + k + " as " + form);
    }
    for (const auto &k : keywordCandidates(kClasses)) {
        comparison.compareText("<eventCustomization><classes><class id=\"" + k + "\">t</class></classes></eventCustomization>", "class " + k);
        comparison.compareText("<eventCustomization><events><event class=\"" + k + "\" code=\"1\"/></events></eventCustomization>", "event class " + k);
    }
    EXPECT_EQ(comparison.malformed(), 0);
}

TEST_F(SchemaEquivalence, StructuralMutationsOfTheExamples) {
    int mutated = 0;
    for (const auto &file : wellFormedExamples()) {
        DocPtr original(xmlReadFile(file.string().c_str(), nullptr, kParseOptions));
        if (!original)
            continue; // the example that is not well-formed on purpose
        // The example as it stands goes first, so that a difference in the unchanged file is
        // listed ahead of those in its mutations.
        comparison.compare(original.get(), file.filename().string());
        const std::size_t count = elementsInOrder(xmlDocGetRootElement(original.get())).size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto mutations = mutationsOf(elementsInOrder(xmlDocGetRootElement(original.get()))[i]);
            for (const auto &mutation : mutations) {
                // A new copy for each mutation, so that every document differs from the example by
                // one change and the original stays intact for the next.
                DocPtr copy(xmlCopyDoc(original.get(), 1));
                xmlNodePtr target = elementsInOrder(xmlDocGetRootElement(copy.get()))[i];
                // Built before the mutation is applied, because "remove" frees the target and
                // "renamed" changes its name.
                const std::string label = file.filename().string() + ": element " + std::to_string(i) + " " +
                                          reinterpret_cast<const char *>(target->name) + " " + mutation.name;
                mutation.apply(copy.get(), target);
                // Removing the root leaves a document without elements, which is not given to the
                // schemas but still counts as a mutation.
                if (xmlDocGetRootElement(copy.get()))
                    comparison.compare(copy.get(), label);
                ++mutated;
            }
        }
    }
    // Guards against a corpus that shrinks unnoticed, for example when the examples are moved or
    // do not parse.
    EXPECT_GT(mutated, 1000);
}

TEST_F(SchemaEquivalence, RandomDocumentsFromTheGrammar) {
    RandomDocument generate(20261222);
    for (int i = 0; i < kRandomDocuments; ++i) {
        const std::string doc = generate.next();
        comparison.compareText(doc, "random document " + std::to_string(i));
    }
    // Texts such as "<b/>" inside attribute values are malformed on purpose; most are not.
    EXPECT_LT(comparison.malformed(), kRandomDocuments / 4);
}

// The loader parses with XML_PARSE_COMPACT; the tree it reads must be the one a plain parse gives.
TEST(CompactParse, GivesTheSameTree) {
    RandomDocument generate(7);
    std::vector<std::string> documents;
    // The files are read as text and parsed twice below, so both parses start from the same bytes.
    // The malformed ones stay in and must be refused by both.
    for (const auto &file : wellFormedExamples())
        documents.push_back(qvtest::readFile(file));
    for (int i = 0; i < kRandomDocuments / 4; ++i)
        documents.push_back(generate.next());
    int compared = 0;
    for (const auto &text : documents) {
        // The two parses differ in the options alone. The text is captured by reference and
        // outlives both documents.
        const auto parse = [&](int options) {
            return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "corpus.xml", nullptr, options));
        };
        DocPtr plain = parse(kParseOptions), compact = parse(kParseOptions | XML_PARSE_COMPACT);
        // Both parses must agree on whether the document is well-formed. After this check one of
        // them is enough to tell whether there are trees to compare.
        ASSERT_EQ(plain == nullptr, compact == nullptr) << text;
        if (plain) {
            // The trees are compared through their serialized text, which covers names,
            // attributes, content and order.
            EXPECT_EQ(dump(plain.get()), dump(compact.get())) << text;
            ++compared;
        }
    }
    // More than 500 documents must really have been compared, so a run in which most fail to parse
    // does not pass.
    EXPECT_GT(compared, kRandomDocuments / 8);
}

} // namespace
