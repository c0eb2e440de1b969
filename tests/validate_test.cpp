// RelaxNG validation on its own and inside a load: statuses, whose text reaches the caller,
// and that a refused document stores nothing. Schemas are small inline texts.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/fixtures.h"
#include "diag/diag.h"
#include "support/xml_doc.h"
#include "validate/schema.h"
#include "validate/schema_source.h"

namespace {

namespace fs = std::filesystem;
using qvtest::makeTable;

// Documents hold any number of language elements and nothing else.
const char kLanguageOnly[] = R"(<element name="eventCustomization" xmlns="http://relaxng.org/ns/structure/1.0">
  <zeroOrMore><element name="language"><text/></element></zeroOrMore>
</element>
)";

const char kConforming[] = "<eventCustomization><language>de</language></eventCustomization>";
// Stored language and event count would change if this were read.
const char kNonConforming[] = "<eventCustomization><language>de</language><events/></eventCustomization>";

// The caller's text, with a pattern that shows any byte the call wrote.
struct Text {
    // The letters repeat every 26 bytes, so bytes 0 and 26 are both 'a', and the last of the 1024
    // bytes is the terminator. The buffer thus starts out as one long string beginning with "abc",
    // which a test below searches for.
    Text() {
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        bytes[sizeof bytes - 1] = '\0';
    }
    // Compares against a freshly built pattern with explicit lengths, so the check runs over all
    // 1024 bytes and does not stop at a terminator that a call may have written early.
    bool untouched() const { return std::string_view(Text{}.bytes, sizeof bytes) == std::string_view(bytes, sizeof bytes); }
    char bytes[1024];
};

// Parses the document and hands it to validateRelaxNG with the caller's buffer; the document is
// freed on return. The null check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::uint32_t validate(const fs::path &schema, const std::string &document, Text &text) {
    const qvtest::DocPtr doc = qvtest::parseText(document, "doc.xml", 0);
    EXPECT_NE(doc, nullptr);
    return validateRelaxNG(schema.string().c_str(), text.bytes, doc.get());
}

// What the RelaxNG parser and validator themselves said about schema and document.
std::string schemaMessages(const fs::path &schema, const std::string &document) {
    const qvtest::DocPtr doc = qvtest::parseText(document, "doc.xml", 0);
    qvparse::Diag messages;
    // Calls the inner validation step directly with its own collector, so the text seen here is
    // what the schema parser and validator reported, without the handling that validateRelaxNG
    // adds. The status is dropped because callers want only the text, which is copied out before
    // the collector goes.
    qvparse::validateDocument(schema.string().c_str(), doc.get(), messages);
    return std::string(messages.view());
}

TEST(Validate, ConformingDocumentLeavesTheTextAlone) {
    const qvtest::TempDir dir;
    Text text;
    EXPECT_EQ(validate(dir.write("s.rng", kLanguageOnly), kConforming, text), EVTCUS_OK);
    EXPECT_TRUE(text.untouched());
}

TEST(Validate, NonConformingDocumentReplacesTheTextWithLibxml2Messages) {
    const qvtest::TempDir dir;
    Text text;
    EXPECT_EQ(validate(dir.write("s.rng", kLanguageOnly), kNonConforming, text), EVTCUS_ERR_INVALID);
    const std::string got = text.bytes;
    EXPECT_NE(got.find("events"), std::string::npos) << got;
    EXPECT_EQ(got.back(), '\n');
    // Text's pattern begins with these letters, so finding them would mean that the old content
    // survived in front of or behind the messages.
    EXPECT_EQ(got.find("abc"), std::string::npos) << "the caller's text was appended to, not replaced";
}

TEST(Validate, EachCallReportsOnlyItsOwnMessages) {
    const qvtest::TempDir dir;
    const fs::path schema = dir.write("s.rng", kLanguageOnly);
    Text first;
    // A separate buffer matters here: the word "first" can then reach it only through state kept
    // between the two calls, not through leftovers in the buffer.
    Text second;
    EXPECT_EQ(validate(schema, "<eventCustomization><first/></eventCustomization>", first), EVTCUS_ERR_INVALID);
    EXPECT_EQ(validate(schema, "<eventCustomization><second/></eventCustomization>", second), EVTCUS_ERR_INVALID);
    EXPECT_NE(std::string(second.bytes).find("second"), std::string::npos) << second.bytes;
    EXPECT_EQ(std::string(second.bytes).find("first"), std::string::npos) << second.bytes;
}

TEST(Validate, SchemaIsReadAfreshOnEveryCall) {
    const qvtest::TempDir dir;
    Text text;
    const fs::path schema = dir.write("s.rng", qvtest::kPermissiveSchema);
    // The same document passes under the permissive schema and fails once the file at the same
    // path holds the stricter one. A schema cached by path would give OK both times.
    EXPECT_EQ(validate(schema, kNonConforming, text), EVTCUS_OK);
    dir.write("s.rng", kLanguageOnly);
    EXPECT_EQ(validate(schema, kNonConforming, text), EVTCUS_ERR_INVALID);
}

// Every call ends by releasing libxml2's datatype library; the next one must get it back.
TEST(Validate, DatatypesStillWorkAfterEarlierCalls) {
    const qvtest::TempDir dir;
    const fs::path schema = dir.write("s.rng", R"(<element name="eventCustomization"
    xmlns="http://relaxng.org/ns/structure/1.0" datatypeLibrary="http://www.w3.org/2001/XMLSchema-datatypes">
  <attribute name="code"><data type="unsignedByte"/></attribute>
</element>
)");
    Text text;
    // An unsignedByte ends at 255, so 254 passes and 256 fails. Accepting the first shows that the
    // type is known, refusing the second that it is really checked, and the second round repeats
    // both after earlier calls have cleaned up.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(validate(schema, "<eventCustomization code='254'/>", text), EVTCUS_OK);
        EXPECT_EQ(validate(schema, "<eventCustomization code='256'/>", text), EVTCUS_ERR_INVALID);
    }
}

// Shared with the handler below, which is installed without a context pointer and so has nowhere
// else to put its text. It must be cleared before each use.
std::string genericComplaints;
void recordGeneric(void *, const char *fmt, ...) {
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // Appends because libxml2 may deliver one complaint in several calls. Each piece is cut at 255
    // characters, which is enough for a test that only asks whether anything was said.
    genericComplaints += line;
}

struct SchemaCase {
    const char *name;
    const char *content; // nullptr: no file at all
    // A file libxml2 cannot read or parse is reported through its generic error function;
    // a document that is no RelaxNG schema by the schema parser.
    bool readFails;
    // GoogleTest prints parameters through this operator, so a failure names the case instead of
    // dumping its bytes.
    friend std::ostream &operator<<(std::ostream &out, const SchemaCase &c) { return out << c.name; }
};

class UnusableSchema : public testing::TestWithParam<SchemaCase> {};

TEST_P(UnusableSchema, IsAnXmlErrorAndLeavesTheTextAlone) {
    const qvtest::TempDir dir;
    // With nullptr only the path is built and nothing is written, which is how the missing file is
    // produced; any other content, however short, creates a real file.
    const fs::path schema = GetParam().content ? dir.write("s.rng", GetParam().content) : dir.path() / "s.rng";
    Text text;
    EXPECT_EQ(validate(schema, kConforming, text), EVTCUS_ERR_XML);
    EXPECT_TRUE(text.untouched());
    // Without a call's own routing, libxml2's generic complaints reach the thread's handler.
    genericComplaints.clear();
    xmlSetGenericErrorFunc(nullptr, recordGeneric);
    const std::string parserText = schemaMessages(schema, kConforming);
    // Passing nullptr puts libxml2's default handler back, so complaints from later tests on this
    // thread do not end up in genericComplaints.
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // Checks only the channel expected for the case: a missing file must show up in the generic
    // complaints, while a well-formed document with the wrong root must show up in the schema
    // parser's text.
    EXPECT_NE(GetParam().readFails ? genericComplaints : parserText, "") << "libxml2 said why";
}

INSTANTIATE_TEST_SUITE_P(Validate, UnusableSchema,
                         testing::Values(SchemaCase{"not_a_relaxng_schema", "<notAGrammar/>\n", false},
                                         SchemaCase{"not_well_formed",
                                                    "<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\">",
                                                    true},
                                         SchemaCase{"empty_file", "", true},
                                         SchemaCase{"missing", nullptr, true}),
                         qvtest::CaseName{});

struct UrlCase {
    const char *name;
    const char *path;
    bool url;
    friend std::ostream &operator<<(std::ostream &out, const UrlCase &c) { return out << c.name; }
};

class SchemaPathUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SchemaPathUrl, SchemeOfTwoOrMoreCharactersMakesAUrl) {
    EXPECT_EQ(qvparse::namesUrl(GetParam().path), GetParam().url);
}

// The negative cases mark the limits of the rule. "C:" has a single character before the colon and
// stays a drive letter, "conf/a:b" has a slash before its colon, and "1http" does not begin with a
// letter. "file:/etc" and "mem:" count as URLs although no double slash follows.
INSTANTIATE_TEST_SUITE_P(
    Validate, SchemaPathUrl,
    testing::Values(UrlCase{"http", "http://127.0.0.1:8080/conf/event_TALVO.rng", true},
                    UrlCase{"upper_case_https", "HTTPS://host/event_TALVO.rng", true},
                    UrlCase{"ftp", "ftp://host/conf/event_TALVO.rng", true},
                    UrlCase{"file_url", "file:///etc/agent/event_TALVO.rng", true},
                    UrlCase{"file_url_one_slash", "file:/etc/agent/event_TALVO.rng", true},
                    UrlCase{"other_scheme", "mem:event_TALVO.rng", true},
                    UrlCase{"scheme_with_plus_dot_dash", "svn+ssh.x-y://host/event_TALVO.rng", true},
                    UrlCase{"drive_letter_backslash", "C:\\Agent\\conf\\event_TALVO.rng", false},
                    UrlCase{"drive_letter_slash", "c:/agent/event_TALVO.rng", false},
                    UrlCase{"absolute_posix", "/etc/agent/event_TALVO.rng", false},
                    UrlCase{"colon_after_a_folder", "conf/a:b/event_TALVO.rng", false},
                    UrlCase{"url_after_a_dot_folder", "./http://host/event_TALVO.rng", false},
                    UrlCase{"digit_first", "1http://host/event_TALVO.rng", false},
                    UrlCase{"colon_first", ":event_TALVO.rng", false},
                    UrlCase{"bare_file_name", "event_TALVO.rng", false}),
    qvtest::CaseName{});

TEST(Validate, FolderAsSchemaIsAnXmlError) {
    const qvtest::TempDir dir;
    Text text;
    // The path is the temporary folder itself, which exists but cannot be read as a file, so this
    // differs from the missing-file case above.
    EXPECT_EQ(validate(dir.path(), kConforming, text), EVTCUS_ERR_XML);
    EXPECT_TRUE(text.untouched());
}

// ---- Inside a load ----------------------------------------------------------------------

void expectOnlyErrMsgChanged(const EvtCusTable &after, const EvtCusTable &before) {
    // Comparing raw bytes takes in padding as well, which is why both tables must start from the
    // same fill over their whole size.
    const auto *a = reinterpret_cast<const unsigned char *>(&after);
    const auto *b = reinterpret_cast<const unsigned char *>(&before);
    const std::size_t msg = offsetof(EvtCusTable, errMsg);
    // The first byte after errMsg. The two comparisons cover what lies before and after that
    // field, and being separate they show on which side a stray write happened.
    const std::size_t rest = msg + sizeof after.errMsg;
    EXPECT_EQ(std::memcmp(a, b, msg), 0);
    EXPECT_EQ(std::memcmp(a + rest, b + rest, sizeof after - rest), 0);
}

// libxml2 warns about the version through the generic handler and still parses.
std::string withVersionWarning(const std::string &document) { return "<?xml version=\"1.5\"?>\n" + document; }

TEST(LoadValidation, NonConformingDocumentStoresNothingAndReportsOnlyValidation) {
    const qvtest::SchemaFolder schema(kLanguageOnly);
    auto table = makeTable(0x5A);
    auto before = makeTable(0x5A);
    // The document causes two kinds of message, a version warning while it is parsed and a
    // validity error afterwards. The comparison with a direct validation below shows that only the
    // second kind is left in errMsg.
    EXPECT_EQ(qvtest::loadText(table.get(), withVersionWarning(kNonConforming)), EVTCUS_ERR_INVALID);
    expectOnlyErrMsgChanged(*table, *before);

    Text direct;
    EXPECT_EQ(validate(schema.dir().path() / "event_TALVO.rng", kNonConforming, direct), EVTCUS_ERR_INVALID);
    EXPECT_STREQ(table->errMsg, direct.bytes) << "errMsg carries the validation messages and nothing else";
}

TEST(LoadValidation, GenericMessagesStayWhenTheDocumentConforms) {
    const qvtest::SchemaFolder schema(kLanguageOnly);
    auto table = makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), withVersionWarning(kConforming)), EVTCUS_OK);
    // A successful load can therefore leave text in errMsg, and only the status tells whether the
    // document was accepted.
    EXPECT_NE(std::string(table->errMsg).find("1.5"), std::string::npos) << table->errMsg;
    EXPECT_STREQ(table->language, "de");
}

TEST(LoadValidation, MissingSchemaReportsOnlyWhatReachedTheGenericHandler) {
    const qvtest::SchemaFolder schema;
    const fs::path file = schema.dir().path() / "event_TALVO.rng";
    // SchemaFolder has already written its file, so it is removed here while the object still
    // directs load to that path.
    fs::remove(file);
    auto table = makeTable(0x5A);
    auto before = makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), kConforming), EVTCUS_ERR_XML);
    expectOnlyErrMsgChanged(*table, *before);
    const std::string msg = table->errMsg;
    // libxml2's I/O complaint names the schema; on Windows it spells the path as a URI.
    EXPECT_NE(msg.find(schema.dir().path().filename().string()), std::string::npos) << msg;
    // The file is read before the schema parser is involved, which then has nothing to say.
    EXPECT_EQ(schemaMessages(file, kConforming), "");
}

TEST(LoadValidation, UnparseableSchemaLeavesNoSchemaParserText) {
    const qvtest::SchemaFolder schema("<notAGrammar/>\n");
    auto table = makeTable(0x5A);
    EXPECT_EQ(qvtest::loadText(table.get(), kConforming), EVTCUS_ERR_XML);
    EXPECT_STREQ(table->errMsg, "");
    // The fill byte is still in place, so the refused document's "de" was not stored.
    EXPECT_EQ(table->language[0], 0x5A);
}

// ---- Every status these paths give --------------------------------------------------------

enum class Setting { SchemaFolder, Absent, Overlong };

// Runs in a fresh current folder, where the bare file name is looked for.
class InCurrentFolder {
  public:
    // The old folder is remembered before the switch. The current folder belongs to the whole
    // process, so nothing else should depend on relative paths while such an object lives.
    InCurrentFolder() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time dir_ removes it. Windows refuses to delete a folder that is some process's
    // current one.
    ~InCurrentFolder() { fs::current_path(previous_); }
    InCurrentFolder(const InCurrentFolder &) = delete;
    InCurrentFolder &operator=(const InCurrentFolder &) = delete;
    const qvtest::TempDir &dir() const { return dir_; }

  private:
    qvtest::TempDir dir_;
    fs::path previous_;
};

struct StatusCase {
    const char *name;
    Setting setting;
    const char *folderSchema;  // in the configured folder; nullptr: none
    const char *currentSchema; // in the current folder; nullptr: none
    std::string document;
    std::uint32_t status;
    friend std::ostream &operator<<(std::ostream &out, const StatusCase &c) { return out << c.name; }
};

class LoadStatus : public testing::TestWithParam<StatusCase> {};

// Builds both folders, turns the setting into a schema path and loads against that path. The
// machine's own setting is never asked, which is why the no-setting status must not appear even in
// the cases where the setting is absent.
TEST_P(LoadStatus, ComesFromParsingOrValidation) {
    const StatusCase &c = GetParam();
    // Has to live until after the load: a bare schema name is relative and is resolved only when
    // the file is opened.
    const InCurrentFolder current;
    const qvtest::TempDir folder;
    if (c.currentSchema)
        current.dir().write("event_TALVO.rng", c.currentSchema);
    if (c.folderSchema)
        folder.write("event_TALVO.rng", c.folderSchema);
    // The schema path the lookup gives for this setting, as the load would resolve it.
    const std::string value = c.setting == Setting::Overlong ? std::string(300, 'f') : folder.path().string();
    char schemaPath[qvparse::kPathBufSize];
    qvparse::schemaPathFromFolder(c.setting == Setting::Absent ? nullptr : value.c_str(), schemaPath);

    auto table = makeTable(0x5A);
    const std::uint32_t status =
        qvtest::loadWithSchema(table.get(), current.dir().write("doc.xml", c.document), schemaPath);
    EXPECT_EQ(status, c.status) << table->errMsg;
    EXPECT_NE(status, EVTCUS_ERR_NO_SETTING);
}

// Where both folders hold a schema, the two disagree about the document, so the status tells which
// was read. In no_setting_schema_here the permissive one would give OK and the language-only one
// gives EVTCUS_ERR_INVALID, which proves that the current folder was used. In
// no_setting_no_schema_here the configured folder's schema would accept the document, so
// EVTCUS_ERR_XML shows that it was not consulted.
INSTANTIATE_TEST_SUITE_P(
    LoadValidation, LoadStatus,
    testing::Values(
        StatusCase{"conforming", Setting::SchemaFolder, kLanguageOnly, nullptr, kConforming, EVTCUS_OK},
        StatusCase{"non_conforming", Setting::SchemaFolder, kLanguageOnly, nullptr, kNonConforming,
                   EVTCUS_ERR_INVALID},
        StatusCase{"schema_missing", Setting::SchemaFolder, nullptr, nullptr, kConforming, EVTCUS_ERR_XML},
        StatusCase{"schema_unparseable", Setting::SchemaFolder, "<notAGrammar/>", nullptr, kConforming,
                   EVTCUS_ERR_XML},
        StatusCase{"document_malformed", Setting::SchemaFolder, kLanguageOnly, nullptr, "<eventCustomization>",
                   EVTCUS_ERR_XML},
        // The folder's schema is ignored once the setting cannot be used: the bare name
        // is looked for in the current folder.
        StatusCase{"no_setting_no_schema_here", Setting::Absent, qvtest::kPermissiveSchema, nullptr, kConforming,
                   EVTCUS_ERR_XML},
        StatusCase{"no_setting_schema_here", Setting::Absent, qvtest::kPermissiveSchema, kLanguageOnly,
                   kNonConforming, EVTCUS_ERR_INVALID},
        StatusCase{"no_setting_schema_here_conforming", Setting::Absent, nullptr, kLanguageOnly, kConforming,
                   EVTCUS_OK},
        StatusCase{"overlong_setting_schema_here", Setting::Overlong, qvtest::kPermissiveSchema, kLanguageOnly,
                   kNonConforming, EVTCUS_ERR_INVALID}),
    qvtest::CaseName{});

} // namespace
