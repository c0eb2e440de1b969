// A schema made of several files: the modules are read as the schema file is, never through
// the agent's entity loader, and the grammar they make is the one libxml2 makes of them.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/relaxng.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "diag/diag.h"
#include "support/fixtures.h"
#include "validate/schema.h"
#include "xml/owned.h"

namespace {

namespace fs = std::filesystem;

// Each case is a table row of schema text, module files and documents, written to a temporary
// folder and compiled from there. The first suite turns validation results into one string and
// compares libxml2's own string with the library's, so correct verdicts are not spelled out by
// hand. The second suite loads a document against schemas that cannot be used and checks the
// status and the start of the error text, and a last test calls `validateRelaxNG` directly. The
// tests share libxml2's process-wide entity loader: each swaps in one that refuses everything,
// keeps the old one and puts it back before checking results.
const std::string kRng = "xmlns='http://relaxng.org/ns/structure/1.0'";

// A module of the schema: its file name (a folder may come first) and its text.
using Module = std::pair<std::string, std::string>;

// One schema with the files it names and the documents to try against it. Documents are validated
// in the order given, and most rows pair one the grammar should accept with one it should not, so
// that a grammar accepting everything or nothing would show in the comparison.
struct ModuleCase {
    const char *name;
    std::string schema;          // schema.rng
    std::vector<Module> modules; // beside it
    std::vector<std::string> documents;
    // Left out of nearly all rows, which then take true. A row that sets it to false still lists a
    // document, but the verdict is then "no schema" and the document is not validated.
    bool compiles = true; // by libxml2 reading the files itself
    // GoogleTest prints a failing parameter through this operator; it is a friend so that
    // argument-dependent lookup finds it from inside the test library.
    friend std::ostream &operator<<(std::ostream &out, const ModuleCase &c) { return out << c.name; }
};

// The attributes are joined straight onto the namespace declaration, so a non-empty argument must
// begin with a space: " ns='urn:x'" gives "<grammar xmlns='...' ns='urn:x'>". Values use single
// quotes so they need no escaping in C++ strings.
std::string grammar(const std::string &attributes, const std::string &content) {
    return "<grammar " + kRng + attributes + ">" + content + "</grammar>";
}

// It refers to `body` without defining it, so a schema using it must get that define from the same
// module, from a nested one or from an override. This lets the rows move or replace the content of
// `r` while the start stays the same.
const std::string kStartR = "<start><element name='r'><ref name='body'/></element></start>";

// The rows use `kRng` and `kStartR`, which must stay above this table because variables in one
// source file are initialized in order. The datatype rows mark a difference from `ns`: an `ns` on
// the including grammar reaches a module that has none, but a `datatypeLibrary` does not, so
// `integer` has no library there and the schema fails to compile. In the annotation row
// `missing.rng` is deliberately never written, as the include naming it lies inside a foreign
// element and must be ignored.
const ModuleCase kModuleCases[] = {
    {"include_with_start", grammar("", "<include href='part.rng'/>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r>t</r>", "<other/>"}},
    {"include_overriding_a_define", grammar("", "<include href='part.rng'><define name=' body '><empty/></define></include>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r/>", "<r>t</r>"}},
    {"include_overriding_the_start",
     grammar("", "<include href='part.rng'><start><element name='s'><empty/></element></start></include>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<s/>", "<r>t</r>"}},
    {"override_of_a_define_two_modules_down",
     grammar("", "<include href='mid.rng'><define name='body'><empty/></define></include>"),
     {{"mid.rng", grammar("", kStartR + "<include href='sub/low.rng'/>")},
      {"sub/low.rng", grammar("", "<define name='body'><text/></define>")}},
     {"<r/>", "<r>t</r>"}},
    {"override_through_a_module_that_includes",
     grammar("", "<include href='top.rng'><define name='body'><empty/></define></include>"),
     {{"top.rng", grammar("", "<include href='mid.rng'/>")},
      {"mid.rng", grammar("", kStartR + "<include href='low.rng'/>")},
      {"low.rng", grammar("", "<define name='body'><text/></define>")}},
     {"<r/>", "<r>t</r>"}},
    {"override_not_in_a_div_of_the_module",
     grammar("", "<include href='part.rng'><define name='body'><empty/></define></include>"),
     {{"part.rng", grammar("", kStartR + "<div><define name='body'><text/></define></div>")}},
     {"<r/>", "<r>t</r>"}},
    {"module_beside_the_module_naming_it", grammar("", "<include href='sub/mid.rng'/>"),
     {{"sub/mid.rng", grammar("", kStartR + "<include href='low.rng'/>")},
      {"sub/low.rng", grammar("", "<define name='body'><text/></define>")}},
     {"<r>t</r>"}},
    {"external_ref", "<element name='r' " + kRng + "><externalRef href='part.rng'/></element>",
     {{"part.rng", "<element name='c' " + kRng + "><text/></element>"}},
     {"<r><c>t</c></r>", "<r/>"}},
    {"external_ref_to_a_grammar", "<element name='r' " + kRng + "><externalRef href='part.rng'/></element>",
     {{"part.rng", grammar("", "<start><ref name='c'/></start><define name='c'><element name='c'><empty/></element></define>")}},
     {"<r><c/></r>", "<r><d/></r>"}},
    {"ns_of_the_grammar_over_the_module", grammar(" ns='urn:x'", "<include href='part.rng'/>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r xmlns='urn:x'>t</r>", "<r>t</r>"}},
    {"ns_of_the_include_over_the_module", grammar("", "<include href='part.rng' ns='urn:y'/>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r xmlns='urn:y'>t</r>", "<r>t</r>"}},
    {"ns_of_the_module_kept", grammar(" ns='urn:x'", "<include href='part.rng'/>"),
     {{"part.rng", grammar(" ns='urn:z'", kStartR + "<define name='body'><text/></define>")}},
     {"<r xmlns='urn:z'>t</r>", "<r xmlns='urn:x'>t</r>"}},
    {"ns_of_the_external_ref_over_the_module",
     "<element name='r' " + kRng + "><externalRef href='part.rng' ns='urn:y'/></element>",
     {{"part.rng", "<element name='c' " + kRng + "><empty/></element>"}},
     {"<r><c xmlns='urn:y'/></r>", "<r><c/></r>"}},
    {"datatypes_of_the_module_its_own",
     grammar(" datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'", "<include href='part.rng'/>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><data type='integer'/></define>")}},
     {"<r>5</r>"},
     false},
    {"datatypes_of_the_grammar_over_an_override",
     grammar(" datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'",
             "<include href='part.rng'><define name='body'><data type='integer'/></define></include>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r>5</r>", "<r>x</r>"}},
    {"datatypes_of_the_include_over_an_override",
     grammar("", "<include href='part.rng' datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'>"
                 "<define name='body'><data type='integer'/></define></include>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r>5</r>", "<r>x</r>"}},
    {"datatypes_named_by_the_module",
     grammar("", "<include href='part.rng'/>"),
     {{"part.rng", grammar(" datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'",
                           kStartR + "<define name='body'><data type='integer'/></define>")}},
     {"<r>5</r>", "<r>x</r>"}},
    {"prefixes_of_the_module", grammar("", "<include href='part.rng'/>"),
     {{"part.rng", "<rng:grammar xmlns:rng='http://relaxng.org/ns/structure/1.0' xmlns:v='urn:v'>"
                   "<rng:start><rng:element name='v:r'><rng:empty/></rng:element></rng:start></rng:grammar>"}},
     {"<r xmlns='urn:v'/>", "<r/>"}},
    {"annotations_are_not_read",
     grammar(" xmlns:a='urn:a'", "<a:doc><include href='missing.rng'/></a:doc><include href='part.rng'/>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     {"<r>t</r>"}},
};

// The verdicts and messages of a validation: compiled or not, then each document's result
// and the validator's words.
struct Messages {
    // Grows over the whole validation of one document, as libxml2 may call the handler several
    // times.
    std::string text;
    // A static member, since libxml2 takes a plain C function pointer; the object comes back
    // through `ctx`, which must be the `Messages` given when the handler was set. It serves for
    // both errors and warnings, so the two are kept in order of arrival.
    static void take(void *ctx, const char *fmt, ...) {
        char line[1024];
        std::va_list args;
        va_start(args, fmt);
        // `vsnprintf` cuts a message at 1023 characters and always ends it with a null, so the
        // append below is bounded. Both sides of a comparison go through this handler, so a cut
        // falls at the same place in each.
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        static_cast<Messages *>(ctx)->text += line;
    }
};

// Borrows the schema and does not free it; the callers' owners do that after the string is built.
// A null schema gives the fixed text "no schema", which cannot be mistaken for a real result,
// since those begin with a number.
std::string verdicts(xmlRelaxNGPtr schema, const std::vector<std::string> &documents) {
    if (!schema)
        return "no schema";
    std::string seen;
    for (const std::string &text : documents) {
        const qvparse::OwnedDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, 0));
        // A new context and a new `Messages` for each document keep one document's errors out of
        // the next one's text.
        const qvparse::OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema));
        Messages messages;
        xmlRelaxNGSetValidErrors(valid.get(), Messages::take, Messages::take, &messages);
        // libxml2 returns 0 for a valid document, a positive number for an invalid one and -1 for
        // an internal error. An accepted document without messages thus adds "0 |", and the bar
        // marks where one document's text ends.
        seen += std::to_string(xmlRelaxNGValidateDoc(valid.get(), doc.get())) + " " + messages.text + "|";
    }
    return seen;
}

// libxml2 reading the modules itself, through the process's own loader.
std::string libxml2Verdicts(const fs::path &schema, const std::vector<std::string> &documents) {
    // libxml2 loads nested modules with the process's current loader, so this must run before that
    // loader is replaced by the refusing one; otherwise the reference result itself would be "no
    // schema".
    const qvparse::OwnedRelaxNGParserCtxt parser(xmlRelaxNGNewParserCtxt(schema.string().c_str()));
    Messages ignored;
    // Collecting the parser's messages keeps them off standard error. They are then dropped,
    // because only the resulting grammar is compared, not the wording of compile errors.
    xmlRelaxNGSetParserErrors(parser.get(), Messages::take, Messages::take, &ignored);
    const qvparse::OwnedRelaxNG compiled(xmlRelaxNGParse(parser.get()));
    return verdicts(compiled.get(), documents);
}

// Ends in the same `verdicts` as the libxml2 path, so a difference between the two strings comes
// from the compiled grammar and not from how it was tried. What is written to the `Diag` is not
// compared here.
std::string libraryVerdicts(const fs::path &schema, const std::vector<std::string> &documents) {
    qvparse::Diag messages;
    const qvparse::OwnedRelaxNG compiled = qvparse::compileSchemaFile(schema.string().c_str(), messages);
    return verdicts(compiled.get(), documents);
}

class SchemaModules : public testing::TestWithParam<ModuleCase> {
  protected:
    // Writes the modules first and returns the path of `schema.rng`, the one path the compilers
    // are given; they must find the modules through the `href` values.
    fs::path lay() const {
        for (const auto &[file, text] : GetParam().modules) {
            // A module such as "sub/low.rng" needs its folder before it can be written. For a
            // plain "part.rng" the parent is the temporary folder itself, which already exists,
            // and `create_directories` accepts that.
            fs::create_directories((dir_.path() / file).parent_path());
            dir_.write(file, text);
        }
        return dir_.write("schema.rng", GetParam().schema);
    }
    // GoogleTest builds a new fixture for each parameter, so each case has a `TempDir` of its own,
    // which lives until the test body is done.
    const qvtest::TempDir dir_;
};

// Has the signature of libxml2's external entity loader; returning null tells libxml2 that the
// entity could not be loaded.
xmlParserInputPtr refuseEveryLoad(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

// The same grammar as libxml2 builds from the files, even while the agent's loader
// refuses every external load.
TEST_P(SchemaModules, MakeTheGrammarLibxml2MakesOfThem) {
    const fs::path schema = lay();
    const std::string expected = libxml2Verdicts(schema, GetParam().documents);
    // Checks the reference against the row before using it. Without this, a mistyped schema would
    // give "no schema" on both sides and the comparison would pass while testing nothing. It
    // stands before the loader is changed, so leaving the test here cannot leave the refusing
    // loader installed.
    ASSERT_EQ(expected != "no schema", GetParam().compiles) << expected;
    EXPECT_EQ(libraryVerdicts(schema, GetParam().documents), expected);
    const xmlExternalEntityLoader agents = xmlGetExternalEntityLoader();
    // The setting is global to the process, so nothing between here and the restoring call may
    // return early, or later tests would run with every load refused.
    xmlSetExternalEntityLoader(refuseEveryLoad);
    const std::string refusing = libraryVerdicts(schema, GetParam().documents);
    xmlSetExternalEntityLoader(agents);
    EXPECT_EQ(refusing, expected);
}

INSTANTIATE_TEST_SUITE_P(Schema, SchemaModules, testing::ValuesIn(kModuleCases), qvtest::CaseName{});

// A module that cannot be had makes the schema unusable, and the load's text says why,
// naming the module's path.
struct UnusableCase {
    const char *name;
    std::string schema;
    std::vector<Module> modules;
    std::string said; // the text, "PATH/" standing for the schema's folder and a separator
    friend std::ostream &operator<<(std::ostream &out, const UnusableCase &c) { return out << c.name; }
};

// Zero or fewer times gives an empty string.
std::string repeated(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The self-include is found because the module names the very path being read. In the nesting row
// `./part.rng` makes a new spelling each time, so the depth limit has to stop it: the first module
// is PATH/part.rng with no "./", the second has one, and the seventeenth has sixteen, which is the
// path the message names. The row with `p%61rt.rng` does write `part.rng`, so decoding the escape
// would find a file and the expected text would not appear.
const UnusableCase kUnusableCases[] = {
    {"missing_module", grammar("", "<include href='part.rng'/>"), {},
     "I/O warning : failed to load external entity \"PATH/part.rng\"\n"},
    {"module_not_well_formed", grammar("", "<include href='part.rng'/>"), {{"part.rng", "<grammar"}},
     "PATH/part.rng:1: parser error"},
    {"escapes_not_decoded", grammar("", "<include href='p%61rt.rng'/>"), {{"part.rng", grammar("", kStartR)}},
     "I/O warning : failed to load external entity \"PATH/p%61rt.rng\"\n"},
    {"url", grammar("", "<include href='http://127.0.0.1:9/part.rng'/>"), {},
     "I/O error : \"http://127.0.0.1:9/part.rng\" is a URL, not a file\n"},
    {"module_including_itself", grammar("", "<include href='part.rng'/>"),
     {{"part.rng", grammar("", "<include href='part.rng'/>")}},
     "I/O error : schema module \"PATH/part.rng\" includes itself\n"},
    {"modules_nesting_too_deep", grammar("", "<include href='part.rng'/>"),
     {{"part.rng", grammar("", "<include href='./part.rng'/>")}},
     "I/O error : schema module \"PATH/" + repeated("./", 16) + "part.rng\" nests more than 16 modules deep\n"},
    {"included_module_no_grammar", grammar("", "<include href='part.rng'/>"),
     {{"part.rng", "<element name='r' " + kRng + "><empty/></element>"}},
     "xmlRelaxNG: included document PATH/part.rng root is not a grammar\n"},
    {"override_of_a_missing_define",
     grammar("", "<include href='part.rng'><define name='gone'><empty/></define></include>"),
     {{"part.rng", grammar("", kStartR + "<define name='body'><text/></define>")}},
     "xmlRelaxNG: include PATH/part.rng has a define gone but not the included grammar\n"},
#if defined(_WIN32)
    // Windows does not open a folder as a file at all.
    {"module_folder", grammar("", "<include href='sub'/>"), {{"sub/x.rng", "<x/>"}},
     "I/O warning : failed to load external entity \"PATH/sub\"\n"},
#else
    {"module_folder", grammar("", "<include href='sub'/>"), {{"sub/x.rng", "<x/>"}},
     "I/O error : \"PATH/sub\" is not a regular file; only regular files are read\n"},
#endif
};

class UnusableModules : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableModules, AreToldInTheLoadsText) {
    const UnusableCase &c = GetParam();
    // Local to the test body, as this suite's fixture holds nothing.
    const qvtest::TempDir dir;
    for (const auto &[file, text] : c.modules) {
        fs::create_directories((dir.path() / file).parent_path());
        dir.write(file, text);
    }
    const fs::path schema = dir.write("schema.rng", c.schema);
    // Well formed, so that an XML error status has to come from the schema and not from the
    // document.
    const fs::path document = dir.write("doc.xml", "<r>t</r>");
    std::string said = c.said;
    // Joining an empty name adds the platform's own separator at the end, which is what takes the
    // place of the slash in "PATH/".
    const std::string folder = (dir.path() / "").string();
    // The mark is five characters long; the search runs again after each replacement until no mark
    // is left. A text without one, as in the `url` row, is left as it is.
    for (std::size_t at; (at = said.find("PATH/")) != std::string::npos;)
        said.replace(at, 5, folder);
    const xmlExternalEntityLoader agents = xmlGetExternalEntityLoader();
    // With loads refused, a message about a module's content, such as a missing define, shows that
    // the module was read by another way than this loader.
    xmlSetExternalEntityLoader(refuseEveryLoad);
    auto table = qvtest::makeTable();
    const std::uint32_t status = qvtest::loadWithSchema(table.get(), document, schema.string().c_str());
    xmlSetExternalEntityLoader(agents);
    EXPECT_EQ(status, EVTCUS_ERR_XML);
    // The expected text must stand at the very start, but more may follow it. That is why the row
    // for a badly formed module can stop at "parser error" and leave out the parser's detail.
    EXPECT_EQ(std::string(table->errMsg).find(said), 0u) << table->errMsg;
}

INSTANTIATE_TEST_SUITE_P(Schema, UnusableModules, testing::ValuesIn(kUnusableCases), qvtest::CaseName{});

// The agent's own validation goes the same way: its text is left alone, as for any schema
// that cannot be had.
TEST(SchemaModulesOfValidateRelaxNG, AreReadByTheLibrary) {
    const qvtest::TempDir dir;
    const fs::path schema = dir.write("schema.rng", grammar("", "<include href='part.rng'/>"));
    dir.write("part.rng", grammar("", "<start><element name='r'><text/></element></start>"));
    // The lengths 8 and 4 are the exact character counts of the two literals, without the ending
    // null. Both documents are parsed before the refusing loader is set, so only the schema's
    // files are read under it.
    const qvparse::OwnedDoc good(xmlReadMemory("<r>t</r>", 8, "a.xml", nullptr, 0));
    const qvparse::OwnedDoc bad(xmlReadMemory("<s/>", 4, "b.xml", nullptr, 0));
    const xmlExternalEntityLoader agents = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(refuseEveryLoad);
    char text[1024] = "untouched";
    const std::uint32_t accepted = validateRelaxNG(schema.string().c_str(), text, good.get());
    // The same schema must accept one document and refuse the other; a schema whose module was not
    // read could not tell `r` from `s`.
    const std::uint32_t refused = validateRelaxNG(schema.string().c_str(), text, bad.get());
    xmlSetExternalEntityLoader(agents);
    EXPECT_EQ(accepted, EVTCUS_OK);
    EXPECT_EQ(refused, EVTCUS_ERR_INVALID);
    // Searched for anywhere in the text, as other words may come before it. The message names `r`,
    // which only `part.rng` declares, so the module's content took part in the validation.
    EXPECT_NE(std::string(text).find("Expecting element r, got s"), std::string::npos) << text;
}

} // namespace
