// The book of places against documents whose tokens the test knows: every place a fact
// carries points at the token it names, and the spans the book gives are exact.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "facts.h"
#include "support/loading.h"

namespace {

namespace fs = std::filesystem;
using qvparse::ByteSpan;
using qvparse::PlaceRole;
using qvparse::ProblemFact;
using qvparse::ProblemKind;
using qvparse::SourcePlace;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// ---- The document as text, and the bytes of its file.

enum class Encoding { Utf8, Utf8WithMark, Utf16LE, Utf16LEWithoutMark, Utf16BE, Latin1, Windows1252 };

std::vector<std::uint32_t> codePoints(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += size;
    }
    return out;
}

// A character's byte in a single-byte encoding; none where it has no such character.
std::optional<char> singleByte(Encoding encoding, std::uint32_t c) {
    constexpr std::pair<std::uint32_t, unsigned char> kWindows1252[] = {{0x20AC, 0x80}, {0x2014, 0x97}, {0x2122, 0x99}};
    if (c < 0x80 || (c <= 0xFF && (encoding == Encoding::Latin1 || c >= 0xA0)))
        return static_cast<char>(c);
    for (const auto &[character, byte] : kWindows1252)
        if (encoding == Encoding::Windows1252 && c == character)
            return static_cast<char>(byte);
    return std::nullopt;
}

bool singleBytes(Encoding encoding) { return encoding == Encoding::Latin1 || encoding == Encoding::Windows1252; }

std::string fileBytes(const std::string &text, Encoding encoding) {
    std::string out;
    const auto unit = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += encoding == Encoding::Utf16BE ? std::string{hi, lo} : std::string{lo, hi};
    };
    switch (encoding) {
    case Encoding::Utf8:
        return text;
    case Encoding::Utf8WithMark:
        return std::string(kUtf8Mark) + text;
    case Encoding::Latin1:
    case Encoding::Windows1252:
        for (const std::uint32_t c : codePoints(text))
            out += singleByte(encoding, c).value_or('?');
        return out;
    case Encoding::Utf16LE:
    case Encoding::Utf16LEWithoutMark:
    case Encoding::Utf16BE:
        if (encoding != Encoding::Utf16LEWithoutMark)
            unit(0xFEFF);
        for (const std::uint32_t c : codePoints(text)) {
            if (c < 0x10000) {
                unit(c);
            } else {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        }
        return out;
    }
    return out;
}

// The byte of text a line and column (in characters) name, counted here on their own.
std::optional<std::size_t> offsetOf(std::string_view text, SourcePlace place) {
    if (place.line < 1 || place.column < 1)
        return std::nullopt;
    std::size_t at = 0;
    for (long line = 1; line < place.line; ++line) {
        at = text.find('\n', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        ++at;
    }
    if (at == 0 && text.starts_with(kUtf8Mark))
        at = kUtf8Mark.size();
    for (long column = 1; column < place.column; ++column) {
        if (at >= text.size() || text[at] == '\n')
            return std::nullopt;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

// Loads doc as the checker does, every problem told to observer, which asks for places.
std::uint32_t loadWatched(EvtCusTable *table, qvparse::LoadObserver &observer, const fs::path &doc,
                          const fs::path &schema) {
    const qvtest::TablePtr scratch = qvtest::makeTable();
    qvparse::LoadOptions options;
    const std::string schemaPath = schema.string();
    options.schemaFile = schemaPath.c_str();
    options.observer = &observer;
    options.everyProblem = true;
    options.scratch = scratch.get();
    return qvparse::loadEvtCusWith(table, doc.string().c_str(), options);
}

// ---- Documents made of the pieces places go wrong on.

struct Shape {
    const char *name;
    Encoding encoding;
    bool crlf = false;
    bool multiLineTags = false; // attributes on lines of their own, after a long one
    bool longLines = false;     // whole sections on one line
    friend void PrintTo(const Shape &shape, std::ostream *out) { *out << shape.name; }
};

// Texts with what a text may be refused for, written each way the document may hold it.
constexpr const char *kTexts[] = {
    "plain",           "two\nlines",       "two&#10;lines", "two&#xA;lines",  "euro \xE2\x82\xAC sign",
    "euro &#x20AC;",   "euro &euro;",      "caf\xC3\xA9 ok", "x<!-- c -->y\nz", "<![CDATA[a\nb]]>",
    "&amp;&lt;\xE2\x80\x94", "&nl;next", "caf\xC3\xA9 \xE2\x84\xA2",
};
constexpr const char *kClasses[] = {"battery", "bbu", "controller", "cooling_device", "disk_array", "smart"};
constexpr const char *kEventClasses[] = {"battery", "batery", "smart", "smrt"};
constexpr const char *kCodes[] = {"1", "300", "0x1FF", "7"};

std::string makeDocument(const Shape &shape, std::mt19937 &random) {
    const auto pick = [&](const auto &table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
    };
    const std::string between = shape.longLines ? " " : "\n  ";
    const bool latin1 = singleBytes(shape.encoding);
    std::string doc = shape.encoding == Encoding::Latin1        ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      : shape.encoding == Encoding::Windows1252 ? "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                                                : "<?xml version=\"1.0\"?>\n";
    doc += "<!DOCTYPE eventCustomization [<!ENTITY euro \"&#x20AC;\"><!ENTITY nl \"&#10;\">]>\n";
    // A comment longer than the parser keeps of its input before the first element.
    doc += "<!-- " + std::string(3000, 'c') + " -->\n<eventCustomization>\n<classes>";
    const auto text = [&] {
        const std::string t = pick(kTexts);
        const auto written = [&](std::uint32_t c) { return singleByte(shape.encoding, c).has_value(); };
        const std::vector<std::uint32_t> characters = codePoints(t);
        return latin1 && !std::all_of(characters.begin(), characters.end(), written) ? std::string("euro &#x20AC;") : t;
    };
    for (const char *id : kClasses)
        doc += between + "<class id='" + id + "'>" + text() + "</class>";
    doc += "\n</classes>\n<events>";
    const std::string padding(std::uniform_int_distribution<std::size_t>(1000, 6000)(random), 'p');
    for (int i = 0; i < 12; ++i) {
        const std::string klass = pick(kEventClasses), code = pick(kCodes);
        if (shape.multiLineTags)
            doc += between + "<event note='" + padding + "'\n    class='" + klass + "'\n\n    code='" + code + "'/>";
        else
            doc += between + "<event class='" + klass + "' code='" + code + "'><name>" + text() + "</name></event>";
    }
    doc += "\n</events>\n</eventCustomization>\n";
    if (shape.crlf) {
        std::string crlf;
        for (const char c : doc)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        doc = crlf;
    }
    return doc;
}

// ---- What the load tells, checked while the nodes it names live.

class Checker : public qvparse::LoadObserver {
  public:
    explicit Checker(std::string text) : text_(std::move(text)) {}
    qvparse::PlaceBook *placeBook() override { return &book; }
    void problem(const ProblemFact &f) override {
        if (!f.element)
            return;
        ++placed;
        const std::string what = std::string(qvparse::kindInfo(f.kind).name) + " at line " +
                                 std::to_string(f.at.from.line) + ", column " + std::to_string(f.at.from.column);
        const auto from = offsetOf(text_, f.at.from);
        const auto to = offsetOf(text_, f.at.to);
        if (!from || !to || *to < *from) {
            failures.push_back(what + ": no place in the document");
            return;
        }
        const std::string_view token = std::string_view(text_).substr(*from, *to - *from);
        if (!pointsAtToken(f, token))
            failures.push_back(what + ": points at \"" + std::string(token.substr(0, 60)) + "\"");
        if (f.other && f.otherAt.from.line > 0) {
            const auto other = offsetOf(text_, f.otherAt.from);
            if (!other || text_.compare(*other, 1, "<") != 0)
                failures.push_back(what + ": the other element is not at its start tag");
        }
    }

    qvparse::PlaceBook book;
    int placed = 0;
    std::vector<std::string> failures;

  private:
    static std::uint32_t referenced(std::string_view token) {
        const bool hex = token.starts_with("&#x");
        return token.starts_with("&#") ? static_cast<std::uint32_t>(std::stoul(std::string(token.substr(hex ? 3 : 2)),
                                                                                nullptr, hex ? 16 : 10))
                                       : 0;
    }
    bool pointsAtToken(const ProblemFact &f, std::string_view token) const {
        const auto *name = reinterpret_cast<const char *>(f.element->name);
        if (f.attribute)
            return token.starts_with(std::string(f.attribute) + "='") && token.ends_with("'");
        const bool entity = token.starts_with('&') && token.ends_with(';') && !token.starts_with("&#");
        switch (f.kind) {
        case ProblemKind::TextLineBreak:
            return token == "\n" || token == "\r\n" || referenced(token) == '\n' || token == "&nl;";
        case ProblemKind::TextNotLatin1:
            return (!token.empty() && token[0] != '&' && codePoints(token) == std::vector{f.character}) ||
                   referenced(token) == f.character || (entity && f.character > 0xFF);
        default:
            return token.starts_with(std::string("<") + name) && token.ends_with(">");
        }
    }

    std::string text_;
};

class Places : public testing::TestWithParam<Shape> {};

// A few hundred facts a shape; documents made afresh from fixed seeds.
TEST_P(Places, EveryPlaceAFactCarriesPointsAtItsToken) {
    constexpr unsigned kDocuments = 12;
    const qvtest::TempDir dir;
    const fs::path schema = dir.write("any.rng", qvtest::kPermissiveSchema);
    for (unsigned seed = 0; seed < kDocuments; ++seed) {
        std::mt19937 random(seed);
        const std::string text = makeDocument(GetParam(), random);
        const fs::path doc = dir.write("doc.xml", fileBytes(text, GetParam().encoding));
        Checker checker(GetParam().encoding == Encoding::Utf8WithMark ? std::string(kUtf8Mark) + text : text);
        const qvtest::TablePtr table = qvtest::makeTable();
        loadWatched(table.get(), checker, doc, schema);
        EXPECT_GT(checker.placed, 10) << "seed " << seed << ": " << table->errMsg;
        for (const std::string &failure : checker.failures)
            ADD_FAILURE() << "seed " << seed << ": " << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Places,
                         testing::Values(Shape{"utf8", Encoding::Utf8}, Shape{"utf8_multi_line_tags", Encoding::Utf8, false, true},
                                         Shape{"utf8_long_lines", Encoding::Utf8, false, true, true},
                                         Shape{"utf8_crlf_byte_order_mark", Encoding::Utf8WithMark, true, true},
                                         Shape{"utf16le", Encoding::Utf16LE, false, true},
                                         Shape{"utf16le_without_byte_order_mark", Encoding::Utf16LEWithoutMark, true},
                                         Shape{"utf16be_crlf_long_lines", Encoding::Utf16BE, true, true, true},
                                         Shape{"latin1", Encoding::Latin1, false, true},
                                         Shape{"latin1_crlf_long_lines", Encoding::Latin1, true, false, true},
                                         Shape{"windows_1252", Encoding::Windows1252, false, true}),
                         [](const testing::TestParamInfo<Shape> &shape) { return std::string(shape.param.name); });

// ---- The spans the book gives, exact, asked while the load tells a problem.

struct SpanCase {
    const char *name;
    std::string body;      // inside the root, which stands alone on line 2
    const char *element;   // the first element of this name; "" the root
    const char *attribute; // an attribute's name as written, "xmlns:p" a declaration, "" none
    PlaceRole role;
    std::string want;      // the span's bytes
    friend std::ostream &operator<<(std::ostream &out, const SpanCase &c) { return out << c.name; }
};

const xmlNode *firstNamed(const xmlNode *node, std::string_view name) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && reinterpret_cast<const char *>(node->name) == name)
            return node;
        if (const xmlNode *inside = firstNamed(node->children, name))
            return inside;
    }
    return nullptr;
}

const void *nodeOf(const xmlNode *element, std::string_view attribute) {
    if (attribute.empty())
        return element;
    for (const xmlNs *ns = element->nsDef; ns; ns = ns->next)
        if (ns->prefix && attribute == "xmlns:" + std::string(reinterpret_cast<const char *>(ns->prefix)))
            return ns;
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        std::string qname = a->ns && a->ns->prefix ? reinterpret_cast<const char *>(a->ns->prefix) + std::string(":") : "";
        if (attribute == qname + reinterpret_cast<const char *>(a->name))
            return a;
    }
    return nullptr;
}

class Asker : public qvparse::LoadObserver {
  public:
    explicit Asker(const SpanCase &c) : case_(c) {}
    qvparse::PlaceBook *placeBook() override { return &book; }
    void problem(const ProblemFact &f) override {
        if (asked || !f.element)
            return;
        asked = true;
        const xmlNode *root = xmlDocGetRootElement(f.element->doc);
        const xmlNode *element = *case_.element ? firstNamed(root, case_.element) : root;
        const void *node = element ? nodeOf(element, case_.attribute) : nullptr;
        ASSERT_NE(node, nullptr);
        got = book.span(node, case_.role);
    }

    qvparse::PlaceBook book;
    bool asked = false;
    std::optional<ByteSpan> got;

  private:
    const SpanCase &case_;
};

// A problem every document holds, for the load to tell.
constexpr const char *kProblem = "<events><event class='batery' code='1'/></events>";

class Spans : public testing::TestWithParam<SpanCase> {};

TEST_P(Spans, AreTheBytesAsWritten) {
    const SpanCase &c = GetParam();
    const qvtest::TempDir dir;
    const std::string text = "<?xml version='1.0'?>\n<!DOCTYPE eventCustomization [<!ENTITY ev \"<event class='bbu' "
                             "code='300'/>\">]>\n<eventCustomization>" + c.body + kProblem + "</eventCustomization>\n";
    Asker asker(c);
    const qvtest::TablePtr table = qvtest::makeTable();
    loadWatched(table.get(), asker, dir.write("doc.xml", text), dir.write("any.rng", qvtest::kPermissiveSchema));
    ASSERT_TRUE(asker.asked) << table->errMsg;
    ASSERT_TRUE(asker.got.has_value());
    EXPECT_EQ(asker.book.source().substr(asker.got->from, asker.got->size()), c.want);
}

const std::string kWide(5000, 'w'); // beyond what the parser keeps of a line

INSTANTIATE_TEST_SUITE_P(
    Book, Spans,
    testing::Values(
        SpanCase{"value_with_a_reference", "<severities><severity level='cr&#105;tcal'>x</severity></severities>",
                 "severity", "level", PlaceRole::Value, "cr&#105;tcal"},
        SpanCase{"attribute_whole", "<severities><severity level = \"major\" >x</severity></severities>", "severity",
                 "level", PlaceRole::Attribute, "level = \"major\""},
        SpanCase{"text_wrapped_over_lines", "<classes><class id='ups'>Line one\n   line &amp; two</class></classes>",
                 "class", "", PlaceRole::Text, "Line one\n   line &amp; two"},
        SpanCase{"text_of_an_empty_element", "<language/>", "language", "", PlaceRole::Text, ""},
        SpanCase{"element_with_children", "<events><event class='smart'\ncode='2'><name>A</name></event></events>",
                 "event", "", PlaceRole::Element, "<event class='smart'\ncode='2'><name>A</name></event>"},
        SpanCase{"empty_element_whole", "<language />", "language", "", PlaceRole::Element, "<language />"},
        SpanCase{"prefixed_attribute", "<language xml:lang='de'>de</language>", "language", "xml:lang",
                 PlaceRole::Attribute, "xml:lang='de'"},
        SpanCase{"namespace_declaration", "<language xmlns:p='urn:x' p:a='1'>de</language>", "language", "xmlns:p",
                 PlaceRole::Namespace, "xmlns:p='urn:x'"},
        SpanCase{"namespace_value", "<language xmlns:p='urn:x'>de</language>", "language", "xmlns:p",
                 PlaceRole::Value, "urn:x"},
        SpanCase{"line_feed_by_reference", "<classes><class id='ups'>a&#xA;b\nc</class></classes>", "class", "",
                 PlaceRole::LineFeed, "&#xA;"},
        SpanCase{"value_holding_a_greater_than", "<severities><severity\nlevel='a>b' x='/'>x</severity></severities>",
                 "severity", "level", PlaceRole::Attribute, "level='a>b'"},
        SpanCase{"line_feed_after_a_comment_and_cdata",
                 "<classes><class id='ups'>x<!-- a<b\n --><![CDATA[<c>]]>&lt;\r\ny</class></classes>", "class", "",
                 PlaceRole::LineFeed, "\r\n"},
        SpanCase{"element_copied_from_an_entity", "<events>\n&ev;</events>", "event", "", PlaceRole::StartTag, "&ev;"},
        SpanCase{"attribute_of_a_tag_beyond_the_window",
                 "<events><event note='" + kWide + "'\n  x='" + kWide + "'\n  code='7'/></events>", "event", "code",
                 PlaceRole::Attribute, "code='7'"}),
    testing::PrintToStringParamName());

// The first told for a node wins, asked before or after the rest are told, and the book
// grows its index past what it held when first asked.
TEST(PlaceBook, GivesBackWhatWasToldFirst) {
    constexpr std::size_t kMany = 1000;
    std::vector<xmlNode> nodes(kMany + 3);
    const xmlNode *first = &nodes[kMany], *second = &nodes[kMany + 1], *third = &nodes[kMany + 2];
    qvparse::PlaceBook book;
    book.copiedAt(&nodes[0], first);
    EXPECT_EQ(book.copiedFrom(&nodes[1]), &nodes[1]); // asked before it is told
    book.copiedAt(&nodes[0], second);
    for (std::size_t i = 1; i < kMany; ++i)
        book.copiedAt(&nodes[i], i % 2 ? third : first);
    EXPECT_EQ(book.copiedFrom(&nodes[0]), first);
    for (std::size_t i = 1; i < kMany; ++i)
        ASSERT_EQ(book.copiedFrom(&nodes[i]), i % 2 ? third : first) << i;
    EXPECT_EQ(book.copiedFrom(third), third);
}

// Lines and columns count characters of the file, and offsets map back to its bytes.
TEST(PlaceBook, CountsTheFilesCharacters) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<eventCustomization>\n"
                             "<classes><class id='ups'>caf\xC3\xA9 \xC3\xA9t\xC3\xA9&#x2122;</class></classes>" +
                             std::string(kProblem) + "</eventCustomization>\n";
    for (const Encoding encoding : {Encoding::Latin1, Encoding::Utf16LE, Encoding::Utf16BE}) {
        const std::string file = fileBytes(encoding == Encoding::Latin1 ? text : text.substr(text.find('\n') + 1),
                                           encoding);
        SpanCase c{"latin1", "", "class", "", PlaceRole::OutsideLatin1, ""};
        Asker asker(c);
        const qvtest::TempDir dir;
        const qvtest::TablePtr table = qvtest::makeTable();
        loadWatched(table.get(), asker, dir.write("doc.xml", file), dir.write("any.rng", qvtest::kPermissiveSchema));
        ASSERT_TRUE(asker.got.has_value()) << static_cast<int>(encoding) << table->errMsg;
        const SourcePlace at = asker.book.placeAt(asker.got->from);
        const long line = encoding == Encoding::Latin1 ? 3 : 2;
        EXPECT_EQ(std::make_pair(at.line, at.column), std::make_pair(line, 34L)) << static_cast<int>(encoding);
        const std::size_t unit = encoding == Encoding::Latin1 ? 1 : 2;
        const auto fileAt = asker.book.fileOffset(asker.got->from);
        ASSERT_TRUE(fileAt.has_value());
        // Every character before it one unit of the file, after a UTF-16 byte order mark.
        const std::size_t before = codePoints(std::string_view(asker.book.source()).substr(0, asker.got->from)).size();
        EXPECT_EQ(*fileAt, (unit == 2 ? 2 : 0) + before * unit) << static_cast<int>(encoding);
    }
}

// A document whose conversion fails while the parser's input grows: libxml2 raises the error
// before the input's pointers follow the grown buffer, so the watch may not read there.
TEST(PlaceWatch, AnErrorWhileTheInputGrowsReadsNoStalePosition) {
    struct Listener final : qvparse::LoadObserver {
        qvparse::PlaceBook book;
        qvparse::PlaceBook *placeBook() override { return &book; }
    } listener;
    const qvtest::TempDir dir;
    const qvtest::TablePtr table = qvtest::makeTable();
    EXPECT_EQ(loadWatched(table.get(), listener, qvtest::fixture("places/utf7-conversion-fails-while-input-grows.xml"),
                          dir.write("any.rng", qvtest::kPermissiveSchema)),
              EVTCUS_ERR_XML)
        << table->errMsg;
}

} // namespace
