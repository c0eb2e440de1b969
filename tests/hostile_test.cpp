// Documents that try to make the loader read files, reach the network, or spend unbounded
// time and memory: each ends with a status, reads nothing outside itself, writes only supplied fields.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "load/attribute_scan.h"
#include "load/readers.h"
#include "support/fixtures.h"
#include "support/guard.h"
#include "support/xml_doc.h"
#include "validate/schema.h"
#include "xml/owned.h"

namespace {

namespace fs = std::filesystem;

const char kMarker[] = "QV-SECRET-7f3a9c";

bool tableHolds(const EvtCusTable &table, const char *text) {
    const auto *bytes = reinterpret_cast<const char *>(&table);
    return std::search(bytes, bytes + sizeof table, text, text + std::strlen(text)) != bytes + sizeof table;
}

// A listener on the loopback interface that records whether anyone connected.
class LoopbackListener {
  public:
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on the loopback interface");
        port_ = ntohs(addr.sin_port);
    }
    ~LoopbackListener() { close(fd_); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    std::string url(const std::string &file) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + file; }
    bool connected() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

  private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

struct EntityCase {
    std::string name;
    // Builds the document; file(name) gives the URL of a file holding the marker,
    // net(name) the URL of a file on the loopback listener.
    std::string (*document)(const std::string &file, const std::string &net);
    friend std::ostream &operator<<(std::ostream &out, const EntityCase &c) { return out << c.name; }
};

class ExternalEntities : public testing::TestWithParam<EntityCase> {};

// Whatever the document declares, nothing outside it is read or fetched, and the
// process-wide defaults another libxml2 user may set do not change that.
TEST_P(ExternalEntities, AreNeitherReadNorFetched) {
    qvtest::SchemaFolder schema;
    qvtest::TempDir dir;
    const LoopbackListener listener;
    const fs::path secret = dir.write("secret.txt", kMarker);
    dir.write("secret.dtd", std::string("<!ENTITY s \"") + kMarker + "\">");
    const std::string doc = GetParam().document("file://" + secret.string(), listener.url("x.dtd"));
    const fs::path path = dir.write("doc.xml", doc);

    for (const bool hostileDefaults : {false, true}) {
        const int substitute = xmlSubstituteEntitiesDefault(hostileDefaults ? 1 : 0);
        const int loadExternal = xmlLoadExtDtdDefaultValue;
        if (hostileDefaults)
            xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
        auto table = qvtest::makeTable();
        qvtest::fillGuard(table.get());
        const std::uint32_t status = qvtest::load(table.get(), path);
        xmlSubstituteEntitiesDefault(substitute);
        xmlLoadExtDtdDefaultValue = loadExternal;

        EXPECT_TRUE(qvtest::isKnownStatus(status)) << std::hex << status;
        EXPECT_FALSE(tableHolds(*table, kMarker)) << table->errMsg;
        EXPECT_EQ(qvtest::strayWrites(*table, path), "");
        EXPECT_FALSE(listener.connected());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ExternalEntities,
    testing::Values(
        EntityCase{"general_entity_in_text",
                   [](const std::string &file, const std::string &) {
                       return "<!DOCTYPE r [<!ENTITY x SYSTEM '" + file +
                              "'>]><r><language>&x;</language><events><event class='battery' code='1'>"
                              "<name>&x;</name><description>a &x; b</description></event></events></r>";
                   }},
        EntityCase{"general_entity_in_attribute_value_via_internal",
                   [](const std::string &file, const std::string &) {
                       return "<!DOCTYPE r [<!ENTITY x SYSTEM '" + file +
                              "'>]><r><severities><severity level='major'>&x;</severity></severities></r>";
                   }},
        EntityCase{"parameter_entity",
                   [](const std::string &file, const std::string &) {
                       const std::string dtd = file.substr(0, file.rfind('/')) + "/secret.dtd";
                       return "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd + "'> %p;]><r><language>&s;</language></r>";
                   }},
        EntityCase{"external_dtd",
                   [](const std::string &file, const std::string &) {
                       const std::string dtd = file.substr(0, file.rfind('/')) + "/secret.dtd";
                       return "<!DOCTYPE r SYSTEM '" + dtd + "'><r><language>&s;</language></r>";
                   }},
        EntityCase{"xinclude_text",
                   [](const std::string &file, const std::string &) {
                       return "<r xmlns:xi='http://www.w3.org/2001/XInclude'><language><xi:include href='" + file +
                              "' parse='text'/></language></r>";
                   }},
        EntityCase{"http_dtd",
                   [](const std::string &, const std::string &net) {
                       return "<!DOCTYPE r SYSTEM '" + net + "'><r><language>en</language></r>";
                   }},
        EntityCase{"http_entity",
                   [](const std::string &, const std::string &net) {
                       return "<!DOCTYPE r [<!ENTITY n SYSTEM '" + net + "'>]><r><language>&n;</language></r>";
                   }},
        EntityCase{"http_parameter_entity",
                   [](const std::string &, const std::string &net) {
                       return "<!DOCTYPE r [<!ENTITY % n SYSTEM '" + net + "'> %n;]><r><language>en</language></r>";
                   }}),
    qvtest::CaseName{});

struct SchemaUrlCase {
    std::string name;
    // The setting's folder: a URL on the listener, or one naming dir's real folder.
    std::string (*folder)(const LoopbackListener &listener, const fs::path &dir);
    friend std::ostream &operator<<(std::ostream &out, const SchemaUrlCase &c) { return out << c.name; }
};

std::string withScheme(const char *scheme, const LoopbackListener &listener) {
    std::string url = listener.url("conf");
    return scheme + url.substr(url.find(':'));
}

class SchemaUrls : public testing::TestWithParam<SchemaUrlCase> {};

// A setting naming a URL is refused like a missing schema, before libxml2 can ask the
// network: the listener sees no connection, from a load or from validateRelaxNG.
TEST_P(SchemaUrls, AreRefusedWithoutAskingTheNetwork) {
    const LoopbackListener listener;
    qvtest::TempDir dir;
    dir.write("event_TALVO.rng", qvtest::kPermissiveSchema);
    const std::string folder = GetParam().folder(listener, dir.path());
    // The schema path the lookup makes of a setting naming this folder.
    char setting[qvparse::kPathBufSize];
    qvparse::schemaPathFromFolder(folder.c_str(), setting);
    auto table = qvtest::makeTable(0x5A);
    const std::uint32_t status = qvtest::loadWithSchema(
        table.get(), dir.write("doc.xml", "<eventCustomization><language>en</language></eventCustomization>"),
        setting);
    EXPECT_EQ(status, EVTCUS_ERR_XML);
    EXPECT_NE(std::string(table->errMsg).find("\" is a URL, not a file\n"), std::string::npos) << table->errMsg;
    EXPECT_EQ(table->language[0], 0x5A);

    const std::string schemaUrl = folder + "/event_TALVO.rng";
    const qvparse::OwnedDoc doc(xmlReadMemory("<r/>", 4, "doc.xml", nullptr, XML_PARSE_NONET));
    char text[] = "untouched";
    EXPECT_EQ(validateRelaxNG(schemaUrl.c_str(), text, doc.get()), EVTCUS_ERR_XML);
    EXPECT_STREQ(text, "untouched");
    EXPECT_FALSE(listener.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, SchemaUrls,
    testing::Values(SchemaUrlCase{"http", [](const LoopbackListener &l, const fs::path &) { return l.url("conf"); }},
                    SchemaUrlCase{"upper_case_http",
                                  [](const LoopbackListener &l, const fs::path &) { return withScheme("HTTP", l); }},
                    SchemaUrlCase{"ftp",
                                  [](const LoopbackListener &l, const fs::path &) { return withScheme("ftp", l); }},
                    // A file: URL would name a readable schema: refused all the same.
                    SchemaUrlCase{"file_url_of_a_real_folder",
                                  [](const LoopbackListener &, const fs::path &d) { return "file://" + d.string(); }}),
    qvtest::CaseName{});

// The schema file itself may name a DTD or an entity on the network; with another libxml2
// user's defaults asking for DTDs and substitution, it is still read without the network.
TEST(SchemaFile, IsReadWithTheNetworkRefused) {
    const LoopbackListener listener;
    const std::string start = "<grammar xmlns='http://relaxng.org/ns/structure/1.0'>"
                              "<start><element><anyName/><text/></element></start>";
    for (const std::string &schemaText :
         {"<!DOCTYPE grammar SYSTEM '" + listener.url("x.dtd") + "'>" + start + "</grammar>",
          "<!DOCTYPE grammar [<!ENTITY n SYSTEM '" + listener.url("n.xml") + "'>]>" + start + "&n;</grammar>"}) {
        const qvtest::SchemaFolder schema(schemaText);
        const int substitute = xmlSubstituteEntitiesDefault(1);
        const int loadExternal = xmlLoadExtDtdDefaultValue;
        xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
        auto table = qvtest::makeTable();
        const std::uint32_t status = qvtest::loadBody(table.get(), "<language>en</language>");
        xmlSubstituteEntitiesDefault(substitute);
        xmlLoadExtDtdDefaultValue = loadExternal;
        EXPECT_TRUE(qvtest::isKnownStatus(status)) << std::hex << status;
        EXPECT_FALSE(listener.connected()) << schemaText;
    }
}

// What the agent's schema file includes is the agent's to decide: a relative include
// still resolves against the schema file, as before the file was read by the library.
TEST(SchemaFile, RelativeIncludesStillResolve) {
    const qvtest::SchemaFolder schema("<grammar xmlns='http://relaxng.org/ns/structure/1.0'>"
                                      "<include href='part.rng'/></grammar>");
    schema.dir().write("part.rng", "<grammar xmlns='http://relaxng.org/ns/structure/1.0'><start>"
                                   "<element name='eventCustomization'><element name='language'><text/></element>"
                                   "</element></start></grammar>");
    auto table = qvtest::makeTable();
    EXPECT_EQ(qvtest::loadBody(table.get(), "<language>en</language>"), EVTCUS_OK) << table->errMsg;
    EXPECT_EQ(qvtest::loadBody(table.get(), "<other/>"), EVTCUS_ERR_INVALID) << table->errMsg;
}

// Internal entities give their text, in attribute values and in element text, through the
// whole load; the readers substitute as well on a parsed document that still holds the
// reference node.
TEST(InternalEntities, AreSubstituted) {
    qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable();
    ASSERT_EQ(qvtest::loadText(table.get(), "<!DOCTYPE r [<!ENTITY lv 'major'>]>"
                                            "<r><severities><severity level='&lv;'>Schwer &amp; mehr</severity>"
                                            "</severities></r>"),
              EVTCUS_OK)
        << table->errMsg;
    EXPECT_STREQ(table->severityName[5], "Schwer & mehr");

    EXPECT_EQ(qvtest::loadText(table.get(), "<!DOCTYPE r [<!ENTITY co 'Controller'>]><r><classes>"
                                            "<class id='controller'>&co; B</class></classes></r>"),
              EVTCUS_OK)
        << table->errMsg;
    EXPECT_STREQ(table->className[4], "Controller B");

    const char text[] = "<!DOCTYPE r [<!ENTITY co 'Controller'>]><r><classes><class id='controller'>&co; A</class>"
                        "</classes></r>";
    const qvtest::DocPtr doc = qvtest::parseText(text);
    ASSERT_NE(doc, nullptr);
    const qvparse::LoadOptions options;
    qvparse::LoadContext load(options, table.get());
    load.doc = doc.get();
    EXPECT_EQ(qvparse::loadClasses(load, xmlDocGetRootElement(doc.get())->children), EVTCUS_OK);
    EXPECT_STREQ(table->className[4], "Controller A");
}

struct SizeCase {
    std::string name;
    std::string (*document)();
    bool referenceSchema;
    friend std::ostream &operator<<(std::ostream &out, const SizeCase &c) { return out << c.name; }
};

std::string repeat(const std::string &s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

class HostileSizes : public testing::TestWithParam<SizeCase> {};

// Each ends with a status within seconds and a bounded peak of memory, and writes
// nothing but supplied fields. Generous bounds: the sanitizer build is several times
// slower and heavier.
TEST_P(HostileSizes, EndInBoundedTimeAndMemory) {
    const SizeCase &c = GetParam();
    const fs::path reference = fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng";
    qvtest::SchemaFolder schema(c.referenceSchema ? qvtest::readFile(reference) : qvtest::kPermissiveSchema);
    qvtest::TempDir dir;
    const fs::path path = dir.write("doc.xml", c.document());
    const auto start = std::chrono::steady_clock::now();
    const qvtest::GuardedLoad load = qvtest::loadGuarded(path);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_TRUE(qvtest::isKnownStatus(load.status)) << std::hex << load.status;
    EXPECT_NE(load.status, EVTCUS_OK);
    EXPECT_EQ(load.stray, "");
    EXPECT_LT(seconds, 60.0);
    EXPECT_LT(usage.ru_maxrss / 1024, 2048) << "peak MiB";
}

std::string bigText() {
    return "<r><events><event class='battery' code='1'><description>" + std::string(10u << 20, 'x') +
           "</description></event></events></r>";
}
std::string bigLanguage() { return "<r><language>" + std::string(10u << 20, 'x') + "</language></r>"; }
std::string deepNesting() { return "<r>" + repeat("<a>", 10000) + repeat("</a>", 10000) + "</r>"; }
std::string manyEvents() {
    std::string events;
    for (int i = 0; i < 100000; ++i)
        events += "<event class='battery' code='" + std::to_string(i % 255) + "'><id>" + std::to_string(i + 1) +
                  "</id></event>";
    return "<eventCustomization><events>" + events + "</events></eventCustomization>";
}
std::string billionLaughs() {
    std::string dtd = "<!ENTITY l0 'ha'>";
    for (int i = 1; i < 30; ++i) {
        const std::string previous = "&l" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY l" + std::to_string(i) + " '" + previous + previous + "'>";
    }
    return "<!DOCTYPE r [" + dtd + "]><r><language>&l29;</language></r>";
}
// Linear in size, quadratic in what expanding it costs: one large entity, many references.
std::string manyReferencesInAttribute() {
    return "<!DOCTYPE r [<!ENTITY a '" + std::string(10000, 'x') + "'>]><r><severities><severity level='" +
           repeat("&a;", 20000) + "'>t</severity></severities></r>";
}
// The document's own text counts where references follow it: each reference copies it again.
std::string manyReferencesAfterLongText() {
    return "<!DOCTYPE r [<!ENTITY a 'x'>]><r><severities><severity level='" + std::string(5u << 20, 'y') +
           repeat("&a;", 9000) + "'>t</severity></severities></r>";
}
std::string manyReferencesInText() {
    return "<!DOCTYPE r [<!ENTITY a '" + std::string(10000, 'x') + "'>]><r><language>" + repeat("&a;", 20000) +
           "</language></r>";
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileSizes,
                         testing::Values(SizeCase{"text_10mb", bigText, false},
                                         SizeCase{"language_10mb", bigLanguage, false},
                                         SizeCase{"nesting_10000", deepNesting, false},
                                         // The permissive schema alone takes libxml2 half a minute here.
                                         SizeCase{"events_100000", manyEvents, true},
                                         SizeCase{"billion_laughs", billionLaughs, false},
                                         SizeCase{"entity_references_in_attribute", manyReferencesInAttribute, false},
                                         SizeCase{"entity_references_in_attribute_reference_schema",
                                                  manyReferencesInAttribute, true},
                                         SizeCase{"entity_references_after_long_text", manyReferencesAfterLongText,
                                                  false},
                                         SizeCase{"entity_references_in_text", manyReferencesInText, false}),
                         qvtest::CaseName{});

} // namespace

namespace {

std::string attributes(int n, const std::string &value = "") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " a" + std::to_string(i) + "='" + value + "'";
    return out;
}

struct AttributeCase {
    std::string name;
    std::string document;
    std::uint32_t status;
    std::string errMsg; // the whole text, when the load is refused for it
    friend std::ostream &operator<<(std::ostream &out, const AttributeCase &c) { return out << c.name; }
};

class AttributeCounts : public testing::TestWithParam<AttributeCase> {};

// Start tags of more attributes than the bound are refused before libxml2 parses them, in
// the document and in an entity's text where the entity is used; '=' signs in values,
// comments, CDATA sections, processing instructions and unused declarations count for nothing.
TEST_P(AttributeCounts, AreBoundedBeforeParsing) {
    const qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable(0x5A);
    auto before = qvtest::makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), GetParam().document), GetParam().status) << table->errMsg;
    if (GetParam().status != EVTCUS_OK) {
        EXPECT_EQ(std::string(table->errMsg), GetParam().errMsg);
        EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
    }
}

const std::string kFiller(9000, 'f'); // puts the tag across the pieces libxml2 reads
constexpr int kBound = static_cast<int>(qvparse::kMaxAttributes);

std::string refusedAt(int line) {
    return "Error: a start tag at line " + std::to_string(line) + " holds more than " + std::to_string(kBound) +
           " attributes\n";
}

// n declarations of prefixes p0, p1, ...
std::string namespaces(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " xmlns:p" + std::to_string(i) + "='urn:p" + std::to_string(i) + "'";
    return out;
}

// n attribute declarations with a default: " d0 CDATA 'v' d1 CDATA 'v' ...".
std::string defaults(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " d" + std::to_string(i) + " CDATA 'v'";
    return out;
}

// ATTLIST declarations giving each of n elements (prefix0, prefix1, ...) one default
// more than the bound.
std::string wideDeclarations(int n, const std::string &prefix = "e") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "<!ATTLIST " + prefix + std::to_string(i) + defaults(kBound + 1) + ">";
    return out;
}

// text with each ' replaced by quote.
std::string quotedBy(std::string text, const std::string &quote) {
    for (std::size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += quote.size())
        text.replace(at, 1, quote);
    return text;
}

// An entity whose text holds a tag one over the bound, declared on the first line.
const std::string kWideEntity = "<!DOCTYPE r [<!ENTITY e \"<x" + attributes(kBound + 1) + "/>\">]>";

INSTANTIATE_TEST_SUITE_P(
    Hostile, AttributeCounts,
    testing::Values(
        AttributeCase{"bound_accepted", "<r><x" + attributes(kBound) + "/></r>", EVTCUS_OK, ""},
        AttributeCase{"one_over_the_bound_refused", "<r>\n\n<x" + attributes(kBound + 1) + "/></r>", EVTCUS_ERR_XML,
                      refusedAt(3)},
        AttributeCase{"across_read_pieces",
                      "<r><language>" + kFiller + "</language>\n<x" + attributes(kBound + 1, "v") + "></x></r>",
                      EVTCUS_ERR_XML, refusedAt(2)},
        AttributeCase{"beyond_the_first_pieces",
                      "<r><language>" + std::string(40000, 'f') + "</language>\n\n<x" +
                          attributes(kBound + 1, "v") + "></x></r>",
                      EVTCUS_ERR_XML, refusedAt(3)},
        AttributeCase{"equals_in_values_comments_cdata_and_instructions",
                      "<?pi " + std::string(300, '=') + "?><r><!-- " + std::string(300, '=') +
                          " --><x a='" + std::string(300, '=') + "' b=\"" + std::string(300, '=') + "\"/>"
                          "<![CDATA[" + std::string(300, '=') + "]]><?pi a='>' " + std::string(300, '=') + "?></r>",
                      EVTCUS_OK, ""},
        AttributeCase{"namespace_declarations_of_the_root_accepted", "<r" + namespaces(101) + "/>", EVTCUS_OK, ""},
        AttributeCase{"namespace_declarations_over_the_bound_refused", "<r" + namespaces(kBound + 1) + "/>",
                      EVTCUS_ERR_XML, refusedAt(1)},
        AttributeCase{"unused_entity_accepted", kWideEntity + "\n<r/>", EVTCUS_OK, ""},
        AttributeCase{"equals_in_an_unused_entity_accepted",
                      "<!DOCTYPE r [<!ENTITY e \"" + std::string(kBound + 1, '=') + "\">]>\n<r>t</r>", EVTCUS_OK, ""},
        AttributeCase{"entity_refused_where_it_is_used", kWideEntity + "\n<r>\n&e;</r>", EVTCUS_ERR_XML, refusedAt(3)},
        AttributeCase{"entity_used_inside_an_entity",
                      kWideEntity.substr(0, kWideEntity.size() - 2) + "<!ENTITY f '<y>&e;</y>'>]>\n<r>&f;</r>",
                      EVTCUS_ERR_XML, refusedAt(2)},
        // '>' made of a character reference inside a value: the tag goes on after it.
        AttributeCase{"closer_from_a_character_reference",
                      "<!DOCTYPE r [<!ENTITY e \"<x a=&#34;&#62;&#34;" + attributes(kBound) + "/>\">]>\n<r>&e;</r>",
                      EVTCUS_ERR_XML, refusedAt(2)},
        // Defaults the document type gives an element are added to each of its tags.
        AttributeCase{"defaults_over_the_bound_refused_where_used",
                      "<!DOCTYPE r [<!ATTLIST x" + defaults(kBound + 1) + ">]>\n<r>\n<x/></r>", EVTCUS_ERR_XML,
                      refusedAt(3)},
        AttributeCase{"defaults_over_the_bound_of_an_unused_element_accepted",
                      "<!DOCTYPE r [<!ATTLIST x" + defaults(kBound + 1) + ">]>\n<r>\n<y/></r>", EVTCUS_OK, ""},
        AttributeCase{"ninth_element_of_too_many_defaults_refused_where_declared",
                      "<!DOCTYPE r [" + wideDeclarations(8) + "\n" + wideDeclarations(1, "z") + "]>\n<r/>",
                      EVTCUS_ERR_XML, refusedAt(2)},
        AttributeCase{"defaults_within_the_bound_accepted",
                      "<!DOCTYPE r [<!ATTLIST x" + defaults(kBound) + " b CDATA #IMPLIED c CDATA #REQUIRED>]>\n<r><x c=''/></r>",
                      EVTCUS_OK, ""},
        // An entity declared by a parameter entity, its quotes escaped twice.
        AttributeCase{"entity_declared_by_a_parameter_entity",
                      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e '<x a=&#38;#34;>&#38;#34;" +
                          quotedBy(attributes(kBound), "&#38;#34;") + "/>'>\"> %p;]>\n<r>&e;</r>",
                      EVTCUS_ERR_XML, refusedAt(2)}),
    qvtest::CaseName{});

// A document of 60,000 attributes on one element is refused in about the time libxml2
// takes to read it: it took libxml2 6 s to parse.
TEST(HostileCosts, ManyAttributesAreRefusedAtOnce) {
    const qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qvtest::loadText(table.get(), "<r><x" + attributes(60000) + "/></r>"), EVTCUS_ERR_XML);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
}

// 20,000 defaults of one element and 100 of its tags took libxml2 22 s: each default is
// compared with every attribute the tag has so far.
TEST(HostileCosts, ManyDefaultsAreRefusedAtOnce) {
    const qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable();
    std::string tags;
    for (int i = 0; i < 100; ++i)
        tags += "<x/>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qvtest::loadText(table.get(), "<!DOCTYPE r [<!ATTLIST x" + defaults(20000) + ">]><r>" + tags + "</r>"),
              EVTCUS_ERR_XML);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
}

// A table whose class slots all hold texts of the full length that differ only at their
// end: what a duplicate rule run costs most.
qvtest::TablePtr tableOfLongClassTexts() {
    auto table = qvtest::makeTable();
    for (std::size_t i = 0; i < EVTCUS_NUM_CLASSES; ++i) {
        const std::string text = std::string(sizeof table->className[i] - 4, 'c') + std::to_string(100 + i);
        std::memcpy(table->className[i], text.c_str(), text.size() + 1);
    }
    return table;
}

// The calling thread's processor time, so that other work on a loaded machine does not
// count; the best of a few runs.
double secondsToLoad(const std::string &document) {
    constexpr int kRuns = 3;
    auto table = tableOfLongClassTexts();
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const std::clock_t start = std::clock();
        EXPECT_EQ(qvtest::loadText(table.get(), document), EVTCUS_OK) << table->errMsg;
        best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

// An empty classes section costs what an empty events section costs: the duplicate rule,
// which compares every pair of the caller's class texts, is not run again for a section
// that stored nothing.
TEST(HostileCosts, EmptyClassSectionsCostAsEmptyEventSections) {
    const qvtest::SchemaFolder schema(
        qvtest::readFile(fs::path(QVPARSEXML_SOURCE_DIR) / "schema" / "event_TALVO.rng"));
    constexpr int kSections = 300000;
    const double classes =
        secondsToLoad("<eventCustomization>" + repeat("<classes/>", kSections) + "</eventCustomization>");
    const double events =
        secondsToLoad("<eventCustomization>" + repeat("<events/>", kSections) + "</eventCustomization>");
    // Running the rule after every section made them more than ten times dearer.
    constexpr double kAllowedRatio = 3.0;
    EXPECT_LT(classes, kAllowedRatio * events) << classes << " s against " << events << " s";
}

} // namespace
