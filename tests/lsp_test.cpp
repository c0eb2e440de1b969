// evtcus lsp driven through its standard streams as an editor drives it: framing, the
// lifecycle, errors, diagnostics against `evtcus check`, positions, completion, hover, fixes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Made absolute, so that the paths handed to the server on its command line do not depend on the
// directory it is started in.
const fs::path kSource = fs::absolute(fs::path(QVPARSEXML_SOURCE_DIR).make_preferred());
const fs::path kEvtcus = fs::absolute(fs::path(QVPARSEXML_EVTCUS).make_preferred());
const fs::path kSchema = kSource / "schema" / "event_TALVO.rng";
// The escaped space is there on purpose: tests compare the server's answers with this exact
// string, so a URI that came back decoded or re-encoded would fail them. Nothing here creates such
// a file; the text travels in didOpen.
const std::string kUri = "file:///work/vendor%20docs/events.xml";

// The length counts bytes, as the protocol's framing asks, and nothing separates one frame from
// the next. This overload takes a body as it stands, which lets a test send broken JSON. A bare
// literal would be ambiguous between the two overloads, hence the std::string(...) around such
// bodies.
std::string frame(const std::string &body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }
// dump() throws on a string that is not valid UTF-8, so document texts passed through here must be
// valid UTF-8. Broken escapes have to be put into the serialised text afterwards, as the surrogate
// tests do.
std::string frame(const json &message) { return frame(message.dump()); }

// Ids are how a test finds its answer again in Served::response: 1 belongs to initialize, 999 to
// the shutdown in kEnd, and most tests take 2 for their own request.
json request(int id, const std::string &method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}
json notification(const std::string &method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json initialize(json capabilities = json::object()) {
    return request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
}
// The opening of a session, to be put ahead of a test's own messages. The whole input is written
// in advance, so nothing waits for the answer to initialize before the next message follows.
std::string started(json capabilities = json::object()) {
    return frame(initialize(std::move(capabilities))) + frame(notification("initialized"));
}
// shutdown and exit as Neovim sends them: without params.
const std::string kEnd = frame(json{{"jsonrpc", "2.0"}, {"id", 999}, {"method", "shutdown"}}) +
                         frame(json{{"jsonrpc", "2.0"}, {"method", "exit"}});

// The version is 0; tests that change the document send a higher one. The server checks this text
// and not a file, so the document counts as unsaved.
json opened(const std::string &text, const std::string &uri = kUri) {
    return notification("textDocument/didOpen",
                        {{"textDocument", {{"uri", uri}, {"languageId", "xml"}, {"version", 0}, {"text", text}}}});
}
// A request about the place in the document at kUri. Line and character are 0-based, the character
// in the units negotiated at initialize, UTF-16 when nothing was offered.
json at(int id, const std::string &method, long line, long character) {
    return request(id, method, {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", line}, {"character", character}}}});
}

// What one run of the server left behind. serve() fills it after the process has ended, so the
// order of messages is the whole record of the session; raw is kept to be shown when an
// expectation fails.
struct Served {
    int exit = -1;
    std::vector<json> messages; // in the order the server wrote them
    std::string raw;

    // The response to the request with this id; null when there is none.
    json response(int id) const {
        // A message with a method is a request or notification from the server, not an answer,
        // even if its id happens to be the same.
        for (const json &m : messages)
            if (m.contains("id") && m["id"] == id && !m.contains("method"))
                return m;
        // The caller gets a non-const temporary, and nlohmann turns a null into an object when a
        // key is looked up in it. So response(7)["error"]["code"] without a response gives null
        // and a failed comparison instead of an exception.
        return nullptr;
    }
    // Every publishDiagnostics, in order.
    std::vector<json> published() const {
        // Responses carry no method; value() then yields the empty default, so they are passed
        // over without a separate test for the key.
        std::vector<json> found;
        for (const json &m : messages)
            if (m.value("method", "") == "textDocument/publishDiagnostics")
                found.push_back(m["params"]);
        return found;
    }
    // Null when the server published nothing at all, which is not equal to the empty array of a
    // document without problems. Comparing with json::array() therefore also proves that a list
    // was sent.
    json lastDiagnostics() const {
        const std::vector<json> all = published();
        return all.empty() ? json() : all.back()["diagnostics"];
    }
};

// Reads the framed messages the server wrote; a fault fails the test.
std::vector<json> messagesIn(const std::string &out) {
    // Walks from frame to frame. For "Content-Length: 2\r\n\r\n{}" the header ends at 17, the
    // number is read from 16, the body starts at 21, and at becomes 23, the end of the text, which
    // stops the loop.
    std::vector<json> messages;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t headerEnd = out.find("\r\n\r\n", at);
        // When no blank line is found, headerEnd is npos and substr takes the rest of the text, so
        // the check below has something to show.
        const std::string header = out.substr(at, headerEnd - at);
        EXPECT_EQ(header.rfind("Content-Length: ", 0), 0u) << out;
        // The loop has to stop here: with headerEnd at npos, headerEnd + 4 would wrap round to 3
        // and the walk would start over near the beginning.
        if (headerEnd == std::string::npos || header.rfind("Content-Length: ", 0) != 0)
            break;
        const std::size_t length = std::stoul(header.substr(16));
        // A body shorter than announced is cut at the end of the text by substr, and parse then
        // throws, which gtest reports as a failed test.
        messages.push_back(json::parse(out.substr(headerEnd + 4, length)));
        at = headerEnd + 4 + length;
    }
    return messages;
}

// The server run on input as its standard input, to its end.
Served serve(const std::string &input, const std::vector<std::string> &args = {"--schema", kSchema.string()}) {
    // The subcommand comes first, then the options. The default gives the real schema; a caller
    // that passes its own args replaces that default entirely and has to name a schema itself.
    std::vector<std::string> all{"lsp"};
    all.insert(all.end(), args.begin(), args.end());
    qvtest::ProgramRun run = qvtest::runProgram(kEvtcus, all, {}, input);
    Served served;
    served.exit = run.exit;
    // The output is moved into raw first and parsed from there; run.out must not be read after
    // this line.
    served.raw = std::move(run.out);
    served.messages = messagesIn(served.raw);
    return served;
}

// `evtcus check --json` on the same text, saved as a file.
json checked(const std::string &text) {
    // Has to outlive the run below, as the folder holds the file the checker opens.
    const qvtest::TempDir dir;
    const fs::path doc = dir.write("doc.xml", text);
    // Accepted or refused, the report is written; only a command that could not run is a fault.
    const qvtest::ProgramRun run =
        qvtest::runProgram(kEvtcus, {"check", "--json", "--schema", kSchema.string(), doc.string()});
    EXPECT_NE(run.exit, -1) << "cannot run " << kEvtcus;
    // One file was named on the command line, so its report is the first entry of documents.
    return json::parse(run.out)["documents"][0];
}

// Three bytes of UTF-8 and one UTF-16 unit. Inside a name the checker reports it as a problem with
// a known place, which is why so many tests below plant it.
const std::string kDash = "\xE2\x80\x93";      // – U+2013
const std::string kAstral = "\xF0\x9F\x98\x80"; // 😀 U+1F600, two UTF-16 units

std::string eventDocument(const std::string &eventBody, const std::string &attributes = R"(class="battery" code="3")") {
    return "<eventCustomization>\n  <events>\n    <event " + attributes + ">\n" + eventBody +
           "    </event>\n  </events>\n</eventCustomization>\n";
}

// ---- lifecycle and errors ----------------------------------------------------------------

TEST(LspLifecycle, InitializeShutdownExit) {
    // No initialized notification is sent here: the request, then shutdown and exit, are enough
    // for a clean end with 0.
    const Served s = serve(frame(initialize()) + kEnd);
    EXPECT_EQ(s.exit, 0);
    const json caps = s.response(1)["result"]["capabilities"];
    EXPECT_EQ(caps["positionEncoding"], "utf-16");
    EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
    EXPECT_TRUE(caps["hoverProvider"].get<bool>());
    EXPECT_TRUE(caps.contains("completionProvider"));
    EXPECT_EQ(s.response(999)["result"], nullptr);
    // Needed beside the comparison above, which would hold as well if no response had come: a
    // missing key also reads as null. The protocol wants the result present, with the value null.
    EXPECT_TRUE(s.response(999).contains("result"));
}

// Three ways to end without a shutdown, each giving 1: exit alone, input that stops after the
// start, and no input at all. The last line sends a complete session, so its 2 comes from the
// schema that cannot be read.
TEST(LspLifecycle, ExitWithoutShutdownOrEndOfInputGivesOne) {
    EXPECT_EQ(serve(started() + frame(notification("exit"))).exit, 1);
    EXPECT_EQ(serve(started()).exit, 1);
    EXPECT_EQ(serve("").exit, 1);
    EXPECT_EQ(serve(started() + kEnd, {"--schema", (kSource / "no-such.rng").string()}).exit, 2);
}

TEST(LspLifecycle, OfferedEncodingIsTaken) {
    // The order of the offer does not decide: utf-8 is taken although utf-16 stands first. An
    // offer with nothing the server knows falls back to utf-16, which the protocol takes as its
    // default.
    for (const auto &[offered, taken] : std::vector<std::pair<json, std::string>>{
             {json::array({"utf-16", "utf-8"}), "utf-8"},
             {json::array({"utf-32", "utf-16"}), "utf-32"},
             {json::array({"utf-16"}), "utf-16"},
             {json::array({"latin-1"}), "utf-16"}}) {
        const Served s = serve(frame(initialize({{"general", {{"positionEncodings", offered}}}})) + kEnd);
        EXPECT_EQ(s.response(1)["result"]["capabilities"]["positionEncoding"], taken) << offered;
    }
}

// A fault and the answer it must get. The id is null where the server could not read one from the
// message, as JSON-RPC asks.
struct BadInput {
    const char *name;
    std::string input; // after a started server
    int code;          // the error's code; 0: no response at all
    json id;
    // gtest prints a parameter through this operator; without it a failure would show the bytes of
    // the struct. The other case types below have one for the same reason.
    friend std::ostream &operator<<(std::ostream &out, const BadInput &c) { return out << c.name; }
};

class LspErrors : public testing::TestWithParam<BadInput> {};

// Each fault is answered (or passed over) and the server answers the next request.
TEST_P(LspErrors, AnsweredAndServerGoesOn) {
    const BadInput &c = GetParam();
    const Served s = serve(started() + c.input + kEnd);
    EXPECT_EQ(s.exit, 0) << s.raw;
    // The shutdown in kEnd follows the fault, so its result shows that the server found the start
    // of the next frame and still works.
    EXPECT_TRUE(s.response(999).contains("result")) << s.raw;
    std::vector<json> errors;
    for (const json &m : s.messages)
        if (m.contains("error"))
            errors.push_back(m);
    // Notifications and responses from the client must not be answered, not even when they are
    // unknown or make no sense, so an error here would be wrong.
    if (c.code == 0) {
        EXPECT_TRUE(errors.empty()) << s.raw;
        return;
    }
    // Exactly one: a fault in the framing must not set off a second error while the server looks
    // for the next header.
    ASSERT_EQ(errors.size(), 1u) << s.raw;
    EXPECT_EQ(errors[0]["error"]["code"], c.code);
    EXPECT_EQ(errors[0]["id"], c.id);
    EXPECT_EQ(errors[0]["jsonrpc"], "2.0");
}

// The codes are JSON-RPC's: -32700 for what cannot be read as a message, -32600 for JSON that is
// no valid request, -32601 for an unknown method, -32602 for parameters that do not fit. In
// NoContentLengthBeforeItsBody the stray body runs straight into the next header, with no line
// break between them, and the server has to pick up the thread there. SecondInitialize repeats id
// 1, so the error is looked for among all messages and not through response(1).
const BadInput kBadInputs[] = {
    {"InvalidJson", frame(std::string("{\"jsonrpc\": \"2.0\", \"id\": 5, ")), -32700, nullptr},
    {"NoContentLength", "Content-Type: application/json\r\n\r\n", -32700, nullptr},
    {"NoContentLengthBeforeItsBody", "Content-Type: application/json\r\n\r\n{\"jsonrpc\": \"2.0\"}", -32700, nullptr},
    {"ContentLengthNotANumber", "Content-Length: twelve\r\n\r\n", -32700, nullptr},
    {"OtherHeadersAndLowerCase",
     "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", -32600, nullptr},
    {"NotAnObject", frame(std::string("[1, 2]")), -32600, nullptr},
    {"VersionNotAString", frame(json{{"jsonrpc", 2}, {"id", 4}, {"method", "shutdown"}}), -32600, 4},
    {"MethodNotAString", frame(json{{"jsonrpc", "2.0"}, {"id", 4}, {"method", 17}}), -32600, 4},
    {"ParamsNotAnObject", frame(json{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "textDocument/hover"}, {"params", {1, 2}}}), -32602, 4},
    {"UnknownRequest", frame(request(7, "textDocument/rename")), -32601, 7},
    {"StringId", frame(json{{"jsonrpc", "2.0"}, {"id", "a"}, {"method", "workspace/symbol"}}), -32601, "a"},
    {"SecondInitialize", frame(initialize()), -32600, 1},
    {"UnknownNotification", frame(notification("workspace/didChangeConfiguration")), 0, nullptr},
    {"ProtocolNotification", frame(notification("$/cancelRequest", {{"id", 3}})), 0, nullptr},
    {"ClientResponse", frame(json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", nullptr}}), 0, nullptr},
    {"HoverOnDocumentNotOpen", frame(at(8, "textDocument/hover", 0, 0)), -32602, 8},
};
INSTANTIATE_TEST_SUITE_P(Faults, LspErrors, testing::ValuesIn(kBadInputs), qvtest::CaseName());

// The order of the frames is the test: hover before initialize gets -32002, the didOpen there is
// dropped, and hover after shutdown gets -32600. The session brings its own shutdown and exit
// instead of kEnd, and still ends with 0.
TEST(LspErrors, RequestBeforeInitializeAndAfterShutdown) {
    const Served s = serve(frame(request(3, "textDocument/hover")) + frame(opened(eventDocument(""))) +
                           frame(initialize()) + frame(request(4, "shutdown")) + frame(request(5, "textDocument/hover")) +
                           frame(json{{"jsonrpc", "2.0"}, {"method", "exit"}}));
    EXPECT_EQ(s.exit, 0);
    EXPECT_EQ(s.response(3)["error"]["code"], -32002);
    EXPECT_EQ(s.response(5)["error"]["code"], -32600);
    EXPECT_TRUE(s.published().empty()) << "a didOpen before initialize is dropped";
}

// The header promises 100 bytes, ten follow, then the input ends. There is no next frame to go on
// with, so the server reports the fault as its last message and exits with 1, unlike the faults
// above.
TEST(LspErrors, MessageCutShortEndsTheServer) {
    const Served s = serve(started() + "Content-Length: 100\r\n\r\n{\"jsonrpc\"");
    EXPECT_EQ(s.exit, 1);
    EXPECT_EQ(s.messages.back()["error"]["code"], -32700);
}

// ---- diagnostics ---------------------------------------------------------------------------

// Every broken example: the same problems as `evtcus check`, at the same places.
class LspDiagnostics : public testing::TestWithParam<std::string> {};

// The report of the command line is the reference, so no expected values are written down here.
// Problems are compared by index: both sides have to list them in the same order.
TEST_P(LspDiagnostics, SameAsCheck) {
    const std::string text = qvtest::readFile(kSource / "examples" / "broken" / GetParam());
    const json report = checked(text);
    const Served s = serve(started() + frame(opened(text)) + kEnd);
    const json diagnostics = s.lastDiagnostics();
    ASSERT_EQ(diagnostics.size(), report["problems"].size()) << diagnostics.dump(1);
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
        const json &d = diagnostics[i], &p = report["problems"][i];
        EXPECT_EQ(d["message"], p["message"]);
        EXPECT_EQ(d["source"], "evtcus");
        // The protocol's numbers: 1 is an error, 2 a warning.
        EXPECT_EQ(d["severity"], p["severity"] == "error" ? 1 : 2);
        // A problem without a status has null in the report and may lack the code in the
        // diagnostic; the null default makes both compare equal.
        EXPECT_EQ(d.value("code", json()), p["status"]);
        // The report counts from 1 and uses 0 for an unknown place, so column 3 becomes character
        // 2 and 0 stays 0. The columns agree as long as no character beyond U+FFFF stands ahead of
        // the problem on its line: the checker counts characters, the server UTF-16 units.
        const long line = p["line"].get<long>(), column = p["column"].get<long>();
        EXPECT_EQ(d["range"]["start"]["line"], line > 0 ? line - 1 : 0) << d.dump();
        EXPECT_EQ(d["range"]["start"]["character"], column > 0 ? column - 1 : 0) << d.dump();
        EXPECT_TRUE(d["range"].contains("end"));
    }
}

// The folder is read when the tests are registered, so a new broken example gets its test without
// a change here.
std::vector<std::string> brokenExamples() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kSource / "examples" / "broken"))
        names.push_back(entry.path().filename().string());
    // The order of a directory iterator is unspecified; sorting gives the tests the same order on
    // every machine.
    std::sort(names.begin(), names.end());
    return names;
}
INSTANTIATE_TEST_SUITE_P(Examples, LspDiagnostics, testing::ValuesIn(brokenExamples()),
                         [](const testing::TestParamInfo<std::string> &example) {
                             std::string name = fs::path(example.param).stem().string();
                             // gtest takes only letters, digits and underscores in a test's name:
                             // dup-event.xml becomes dup_event. Names must stay unique, so two
                             // examples may not differ merely in a dash against an underscore or
                             // in their extension.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// An accepted document still needs a publication: the empty list is what makes an editor clear
// earlier marks. The URI must match what the editor sent, down to its %20, or the editor could not
// assign the list.
TEST(LspDiagnosticsOf, AcceptedDocumentGetsEmptyListWithUriAsReceived) {
    const std::string text = qvtest::readFile(kSource / "examples" / "complete.xml");
    const Served s = serve(started() + frame(opened(text)) + kEnd);
    ASSERT_EQ(s.published().size(), 1u);
    EXPECT_EQ(s.published()[0]["uri"], kUri);
    EXPECT_EQ(s.published()[0]["diagnostics"], json::array());
}

TEST(LspDiagnosticsOf, DuplicatesPointAtEachOther) {
    const Served s = serve(started() + frame(opened(qvtest::readFile(kSource / "examples/broken/dup-event.xml"))) + kEnd);
    const json d = s.lastDiagnostics();
    ASSERT_EQ(d.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d[i]["code"], "EVTCUS_ERR_DUP_EVENT");
        ASSERT_EQ(d[i]["relatedInformation"].size(), 1u) << d[i];
        EXPECT_EQ(d[i]["relatedInformation"][0]["location"]["uri"], kUri);
        // With two problems, 1 - i is the other one: the first points to the start of the second
        // and the second to the start of the first.
        EXPECT_EQ(d[i]["relatedInformation"][0]["location"]["range"]["start"], d[1 - i]["range"]["start"]);
    }
}

TEST(LspDiagnosticsOf, UnsavedTextChangedSavedAndClosed) {
    const std::string bad = eventDocument("      <name>Akku " + kDash + " schwach</name>\n");
    const std::string good = eventDocument("      <name>Akku - schwach</name>\n");
    // A change without a range replaces the whole text.
    const json full = notification("textDocument/didChange",
                                   {{"textDocument", {{"uri", kUri}, {"version", 3}}}, {"contentChanges", {{{"text", good}}}}});
    // The saved text differs from the one the server holds after the change, so the problem in
    // p[2] shows that the text sent along with didSave is what gets checked.
    const json save = notification("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}, {"text", bad}});
    const json close = notification("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
    // Each of the four messages leads to one publication, so p[0] to p[3] stand for open, change,
    // save and close. Closing publishes an empty list, which takes the last problem off the
    // editor's screen.
    const Served s = serve(started() + frame(opened(bad)) + frame(full) + frame(save) + frame(close) + kEnd);
    const std::vector<json> p = s.published();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0]["diagnostics"][0]["code"], "EVTCUS_ERR_XML");
    EXPECT_EQ(p[1]["diagnostics"], json::array());
    EXPECT_EQ(p[1]["version"], 3);
    EXPECT_EQ(p[2]["diagnostics"].size(), 1u);
    EXPECT_EQ(p[3]["diagnostics"], json::array());
}

// A document whose declaration names an encoding other than the UTF-8 in which the protocol
// carries it. The column matters only when a problem is expected.
struct Declared {
    const char *name;
    std::string encoding;
    std::string text; // a severity's text
    std::size_t problems;
    long column; // the first problem's, 0-based
    friend std::ostream &operator<<(std::ostream &out, const Declared &c) { return out << c.name; }
};

class LspDeclaredEncoding : public testing::TestWithParam<Declared> {};

// Checked as saved in the declared encoding: ten ü are 20 bytes of UTF-8 as the loader
// counts them, within the 31 a severity text takes; read back as ISO-8859-1 bytes of UTF-8
// they would be 40. A character the encoding cannot hold is the agent's problem at its place.
TEST_P(LspDeclaredEncoding, CheckedAsSaved) {
    const Declared &c = GetParam();
    const std::string text = "<?xml version=\"1.0\" encoding=\"" + c.encoding + "\"?>\n<eventCustomization>\n  <severities>\n"
                             "    <severity level=\"info\">" + c.text + "</severity>\n  </severities>\n</eventCustomization>\n";
    const json d = serve(started() + frame(opened(text)) + kEnd).lastDiagnostics();
    ASSERT_EQ(d.size(), c.problems) << d;
    if (c.problems > 0) {
        EXPECT_EQ(d[0]["range"]["start"], (json{{"line", 3}, {"character", c.column}})) << d;
    }
}

const std::string kTenUmlauts = [] {
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += "\xC3\xBC";
    return s;
}();
// UTF-16 can hold the dash and ISO-8859-1 cannot, yet both cases expect one problem at the same
// place.
const Declared kDeclared[] = {
    {"Latin1", "ISO-8859-1", kTenUmlauts, 0, 0},
    {"Utf16", "UTF-16", kTenUmlauts, 0, 0},
    {"Utf16Dash", "UTF-16", "a" + kDash, 1, 28},
    {"Latin1CannotHoldDash", "ISO-8859-1", "a" + kDash, 1, 28},
};
INSTANTIATE_TEST_SUITE_P(Encodings, LspDeclaredEncoding, testing::ValuesIn(kDeclared), qvtest::CaseName());

// ---- positions ---------------------------------------------------------------------------

struct Columns {
    const char *name;
    std::string before; // on the problem's line, ahead of it
    // The 0-based character where the dash must start, counted in each encoding.
    long utf16, utf8, utf32;
    friend std::ostream &operator<<(std::ostream &out, const Columns &c) { return out << c.name; }
};

class LspPositions : public testing::TestWithParam<Columns> {};

// The typographic dash's column, with what stands before it on its line, in each encoding.
TEST_P(LspPositions, ColumnsInTheNegotiatedUnits) {
    // The comment puts the characters of before on the same line as the dash without changing what
    // the document means, so they shift its column and cause no problem of their own.
    const Columns &c = GetParam();
    const std::string text = eventDocument("<!--" + c.before + "--><name>a" + kDash + "</name>\n");
    for (const auto &[encoding, expected] : std::vector<std::pair<std::string, long>>{
             {"utf-16", c.utf16}, {"utf-8", c.utf8}, {"utf-32", c.utf32}}) {
        // Offering a single encoding forces the server to take it.
        const Served s = serve(started({{"general", {{"positionEncodings", {encoding}}}}}) + frame(opened(text)) + kEnd);
        const json d = s.lastDiagnostics();
        ASSERT_EQ(d.size(), 1u) << d;
        EXPECT_EQ(d[0]["range"]["start"]["line"], 3);
        EXPECT_EQ(d[0]["range"]["start"]["character"], expected) << encoding;
        // The range covers just the dash, which is three units in UTF-8 and one in the other two.
        EXPECT_EQ(d[0]["range"]["end"]["character"], expected + (encoding == "utf-8" ? 3 : 1)) << encoding;
    }
}

// "<!--", "--><name>a": 14 ASCII characters around before.
const Columns kColumns[] = {
    {"Ascii", "ab", 16, 16, 16},
    {"Latin1Letter", "\xC3\xA9", 15, 16, 15},  // é: 2 bytes, 1 unit
    {"BmpSymbol", "\xE2\x82\xAC", 15, 17, 15}, // €: 3 bytes, 1 unit
    {"Astral", kAstral, 16, 18, 15},            // 😀: 4 bytes, 2 UTF-16 units
    {"AstralAndLatin1", kAstral + "\xC3\xA9" + kAstral, 19, 24, 17},
};
INSTANTIATE_TEST_SUITE_P(Before, LspPositions, testing::ValuesIn(kColumns), qvtest::CaseName());

TEST(LspPositionsOf, IncrementalChangeInUtf16Units) {
    const std::string text = eventDocument("<!--" + kAstral + "--><name>a" + kDash + "</name>\n");
    // Another astral character inserted after the first one: at UTF-16 column 6, not 5.
    const json insert = notification(
        "textDocument/didChange",
        {{"textDocument", {{"uri", kUri}, {"version", 1}}},
         {"contentChanges",
          {{{"range", {{"start", {{"line", 3}, {"character", 6}}}, {"end", {{"line", 3}, {"character", 6}}}}},
            {"rangeLength", 0},
            {"text", kAstral}}}}});
    const Served s = serve(started() + frame(opened(text)) + frame(insert) + kEnd);
    const std::vector<json> p = s.published();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["diagnostics"][0]["range"]["start"]["character"], 16);
    // Two units further than before, as the inserted character takes a surrogate pair. Had the
    // insertion been placed by bytes or code points, it would have split the comment's end or a
    // character, and the result would differ.
    EXPECT_EQ(p[1]["diagnostics"][0]["range"]["start"]["character"], 18);
    EXPECT_EQ(p[1]["diagnostics"][0]["message"], p[0]["diagnostics"][0]["message"]);
}

TEST(LspPositionsOf, CarriageReturnLineEndsAndPositionsBeyondALine) {
    std::string text = eventDocument("      <name>Akku " + kDash + "</name>\n");
    // After the insertion the LF stands at at + 1, so the search goes on at at + 2; from any
    // earlier place it would find the same LF again and not end.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, "\r");
    // The rest of the problem's line replaced, its end given far beyond the line: the
    // line's end, before its CR LF, is meant.
    const json rest = notification(
        "textDocument/didChange",
        {{"textDocument", {{"uri", kUri}, {"version", 1}}},
         {"contentChanges",
          {{{"range", {{"start", {{"line", 3}, {"character", 6}}}, {"end", {{"line", 3}, {"character", 400}}}}},
            {"text", "<name>Akku</name>"}}}}});
    const Served s = serve(started() + frame(opened(text)) + frame(rest) + kEnd);
    const std::vector<json> p = s.published();
    ASSERT_EQ(p.size(), 2u);
    // Six spaces, "<name>" and "Akku " put the dash at 17. The CR at the end of each line must not
    // count as a line of its own, or the line would not be 3.
    EXPECT_EQ(p[0]["diagnostics"][0]["range"]["start"], (json{{"line", 3}, {"character", 17}}));
    EXPECT_EQ(p[1]["diagnostics"], json::array()) << p[1];
}

struct LineEndCase {
    const char *name;
    std::string lineEnd;
    friend std::ostream &operator<<(std::ostream &out, const LineEndCase &c) { return out << c.name; }
};

class LspLineEnds : public testing::TestWithParam<LineEndCase> {};

// CR, LF and CR LF each end a line, as the protocol counts them: the problem stands on its
// line, and an edit made there mends it without drifting.
TEST_P(LspLineEnds, EachEndsALine) {
    std::string text = eventDocument("      <name>Akku " + kDash + "</name>\n");
    // Going on behind the new line end keeps the LF of a CR LF from being replaced again.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + GetParam().lineEnd.size()))
        text.replace(at, 1, GetParam().lineEnd);
    // The expected range and the range of the mending edit are the same object: the place the
    // server reports must be one it also understands when it comes back.
    const json dash = {{"start", {{"line", 3}, {"character", 17}}}, {"end", {{"line", 3}, {"character", 18}}}};
    const json mend = notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 1}}},
                                                              {"contentChanges", {{{"range", dash}, {"text", "-"}}}}});
    const Served s = serve(started() + frame(opened(text)) + frame(mend) + kEnd);
    const std::vector<json> p = s.published();
    ASSERT_EQ(p.size(), 2u) << s.raw;
    ASSERT_EQ(p[0]["diagnostics"].size(), 1u) << p[0];
    EXPECT_EQ(p[0]["diagnostics"][0]["range"], dash);
    EXPECT_EQ(p[1]["diagnostics"], json::array()) << p[1];
}

INSTANTIATE_TEST_SUITE_P(Documents, LspLineEnds,
                         testing::Values(LineEndCase{"Lf", "\n"}, LineEndCase{"CrLf", "\r\n"}, LineEndCase{"Cr", "\r"}),
                         qvtest::CaseName());

struct EscapeCase {
    const char *name;
    std::string escaped; // as the JSON string holds it
    std::string says;    // in the diagnostic's message; "" for none at all
    friend std::ostream &operator<<(std::ostream &out, const EscapeCase &c) { return out << c.name; }
};

class LspSurrogates : public testing::TestWithParam<EscapeCase> {};

// A half of a surrogate pair, as JSON serialisers write one, is read as U+FFFD: the
// document gets its diagnostics like any other.
TEST_P(LspSurrogates, ReadAsTheReplacementCharacter) {
    // The escape is put in after dump(), for the serialiser would refuse or escape it. The marker
    // must occur just once in the message, as the first match is the one replaced.
    const std::string marker = "HALF";
    std::string open = opened(eventDocument("      <name>Akku " + marker + "</name>\n")).dump();
    open.replace(open.find(marker), marker.size(), GetParam().escaped);
    const Served s = serve(started() + frame(open) + kEnd);
    const std::vector<json> p = s.published();
    ASSERT_EQ(p.size(), 1u) << s.raw;
    // The case EscapedBackslash: the JSON holds an escaped backslash followed by the plain letters
    // ud800, so no surrogate is meant and the name is accepted.
    if (GetParam().says.empty()) {
        EXPECT_EQ(p[0]["diagnostics"], json::array());
        return;
    }
    ASSERT_EQ(p[0]["diagnostics"].size(), 1u) << p[0];
    EXPECT_NE(p[0]["diagnostics"][0]["message"].get<std::string>().find(GetParam().says), std::string::npos) << p[0];
}

INSTANTIATE_TEST_SUITE_P(Escapes, LspSurrogates,
                         testing::Values(EscapeCase{"LoneHigh", "\\ud800", "(U+FFFD)"},
                                         EscapeCase{"LoneLow", "\\uDC00", "(U+FFFD)"},
                                         EscapeCase{"HighBeforeAnotherHigh", "\\ud800\\ud83d\\ude00", "(U+FFFD)"},
                                         EscapeCase{"Pair", "\\ud83d\\ude00", "(U+1F600)"},
                                         EscapeCase{"EscapedBackslash", "\\\\ud800", ""}),
                         qvtest::CaseName());

// A document on one line, as generators write them, with n elements the schema does not know.
std::string oneLine(int n) {
    std::string text = "<eventCustomization>";
    for (int i = 0; i < n; ++i)
        text += "<unknown/>";
    return text + "</eventCustomization>\n";
}

// Four times the problems on one line cost the server at most 4.5 times as much: each
// place is found from a mark near it, not from the start of its line.
TEST(LspCosts, GrowInProportionToTheProblemsOnOneLine) {
    // Proportional cost gives a factor of about 4, and searching from the start of the line for
    // each problem would tend towards 16. The margin above 4 is for noise.
    constexpr double kMostGrowth = 4.5;
    constexpr int kRuns = 3;
    std::map<int, double> seconds;
    for (const int n : {10000, 40000}) {
        const std::string input = started() + frame(opened(oneLine(n))) + kEnd;
        // Larger than any real run, so the first measurement replaces it. The fastest of the runs
        // counts, which leaves out delays caused by other load on the machine.
        seconds[n] = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // The measured time includes starting the process and reading its output back in
            // messagesIn, so that function has to stay proportional to the output as well.
            const Served s = serve(input);
            seconds[n] = std::min(seconds[n], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ASSERT_EQ(s.lastDiagnostics().size(), static_cast<std::size_t>(n));
        }
    }
    EXPECT_LE(seconds[40000] / seconds[10000], kMostGrowth) << seconds[10000] << " s, then " << seconds[40000] << " s";
}

// ---- completion, hover, code actions ---------------------------------------------------------

const std::string kKeywords = "<eventCustomization>\n"
                              "  <severities><severity level=\"warning\">Warnung</severity></severities>\n"
                              "  <classes><class id=\"battery\">Akku</class></classes>\n"
                              "  <events>\n"
                              "    <event class=\"battery\" code=\"0x0A\">\n"
                              "      <id>4106</id><severity>critical</severity><log>nvram</log><name>Akku</name>\n"
                              "      <!-- class=\"x\" -->\n"
                              "    </event>\n"
                              "  </events>\n"
                              "</eventCustomization>\n";
// The same while an element and a class are being typed: not well-formed.
const std::string kTyping = [] {
    std::string text = kKeywords;
    text.insert(text.find("  </events>"), "    <event class=\"b\n");
    return text.insert(text.find("    </event>"), "      <de\n");
}();

struct CompletionCase {
    const char *name;
    long line, character;
    // The exact number of items offered, so a keyword added to the vocabulary changes it here too.
    std::size_t items;
    std::string keyword, detail; // one of the items
    friend std::ostream &operator<<(std::ostream &out, const CompletionCase &c) { return out << c.name; }
};

class LspCompletion : public testing::TestWithParam<CompletionCase> {};

TEST_P(LspCompletion, KeywordsOfTheVocabularyWithTheirNumbers) {
    const CompletionCase &c = GetParam();
    const Served s = serve(started() + frame(opened(kTyping)) + frame(at(2, "textDocument/completion", c.line, c.character)) + kEnd);
    const json items = s.response(2)["result"];
    ASSERT_EQ(items.size(), c.items) << items;
    // Where nothing is to be completed there is no item to look up.
    if (c.items == 0)
        return;
    const auto item = std::find_if(items.begin(), items.end(), [&](const json &i) { return i["label"] == c.keyword; });
    ASSERT_NE(item, items.end());
    EXPECT_EQ((*item)["detail"], c.detail);
    EXPECT_EQ((*item)["textEdit"]["newText"], c.keyword);
}

const CompletionCase kCompletions[] = {
    {"EventClass", 4, 19, 35, "temperature", "class id 30"},
    {"EventClassTypedJustNow", 9, 19, 35, "battery", "class id 1"},
    {"SectionClass", 2, 22, 35, "ups", "class id 33"},
    {"SeverityLevel", 1, 33, 8, "fatal", "severity number 7"},
    {"EventSeverity", 5, 34, 8, "critical", "severity number 6"},
    {"EventLog", 5, 55, 5, "popup", "log location id 5"},
    {"EventName", 5, 74, 0, "", ""},
    {"EventCode", 4, 32, 0, "", ""},
    {"InComment", 6, 19, 0, "", ""},
    {"ElementInEvents", 4, 6, 1, "event", "allowed in <events>"},
    {"ElementInEvent", 7, 9, 7, "description", "allowed in <event>"},
};
INSTANTIATE_TEST_SUITE_P(At, LspCompletion, testing::ValuesIn(kCompletions), qvtest::CaseName());

struct HoverCase {
    const char *name;
    long line, character;
    std::vector<std::string> says; // each found in the hover's text; none: no hover
    friend std::ostream &operator<<(std::ostream &out, const HoverCase &c) { return out << c.name; }
};

class LspHover : public testing::TestWithParam<HoverCase> {};

// Uses the well-formed kKeywords, since the texts also tell whether the document customizes the
// value, which depends on its other sections.
TEST_P(LspHover, FactsOfTheValue) {
    const HoverCase &c = GetParam();
    const Served s = serve(started() + frame(opened(kKeywords)) + frame(at(2, "textDocument/hover", c.line, c.character)) + kEnd);
    const json result = s.response(2)["result"];
    if (c.says.empty()) {
        EXPECT_TRUE(result.is_null()) << result;
        return;
    }
    ASSERT_TRUE(result.is_object()) << s.response(2);
    const std::string text = result["contents"]["value"];
    for (const std::string &part : c.says)
        EXPECT_NE(text.find(part), std::string::npos) << text << "\nlacks: " << part;
}

const HoverCase kHovers[] = {
    {"Code", 4, 33, {"10 decimal", "0xA hexadecimal", "0 to 254"}},
    {"EventId", 5, 11, {"4106 decimal", "0x100A hexadecimal"}},
    {"CustomizedClass", 4, 20, {"class id 1", "customizes it: \"Akku\""}},
    {"CustomizedSeverity", 1, 34, {"severity number 3", "customizes it: \"Warnung\""}},
    {"SeverityNotCustomized", 5, 34, {"severity number 6", "does not customize"}},
    {"InComment", 6, 18, {}},
    {"LogLocation", 5, 55, {"log location id 4", "does not customize"}},
    {"Text", 5, 74, {}},
};
INSTANTIATE_TEST_SUITE_P(At, LspHover, testing::ValuesIn(kHovers), qvtest::CaseName());

// The context is what the editor knows of the problems at the cursor. It is empty by default,
// which leaves the server to find the problem by the range.
json codeActionAt(long fromLine, long fromCharacter, long toLine, long toCharacter, json context = json::array()) {
    return request(2, "textDocument/codeAction",
                   {{"textDocument", {{"uri", kUri}}},
                    {"range",
                     {{"start", {{"line", fromLine}, {"character", fromCharacter}}},
                      {"end", {{"line", toLine}, {"character", toCharacter}}}}},
                    {"context", {{"diagnostics", context}}}});
}

TEST(LspCodeActions, TypographicDashFixedAndProblemGone) {
    const std::string text = eventDocument("      <!--" + kAstral + "--><name>Akku " + kDash + " schwach</name>\n");
    // Six spaces, the comment with its surrogate pair (9 units), "<name>" and "Akku " put the dash
    // at 26. An empty range there stands for a cursor without a selection.
    const Served s = serve(started() + frame(opened(text)) + frame(codeActionAt(3, 26, 3, 26)) + kEnd);
    const json actions = s.response(2)["result"];
    ASSERT_EQ(actions.size(), 1u) << s.raw;
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    EXPECT_EQ(actions[0]["diagnostics"][0]["code"], "EVTCUS_ERR_XML");
    const json edits = actions[0]["edit"]["changes"][kUri];
    ASSERT_EQ(edits.size(), 1u);
    // The whole line, so that a client counting columns in bytes applies it right too.
    EXPECT_EQ(edits[0]["newText"], "      <!--" + kAstral + "--><name>Akku - schwach</name>\n");
    EXPECT_EQ(edits[0]["range"]["start"], (json{{"line", 3}, {"character", 0}}));
    EXPECT_EQ(edits[0]["range"]["end"], (json{{"line", 4}, {"character", 0}}));

    // The edit sent back as the editor applies it: the problem is gone.
    const json applied = notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 1}}},
                                                                 {"contentChanges", {{{"range", edits[0]["range"]}, {"text", edits[0]["newText"]}}}}});
    // A fresh server gets the original text and the edit, as each run of serve() is a session of
    // its own.
    const Served after = serve(started() + frame(opened(text)) + frame(applied) + kEnd);
    EXPECT_EQ(after.lastDiagnostics(), json::array());
}

TEST(LspCodeActions, ForTheDiagnosticsTheEditorSendsAlong) {
    const std::string text = eventDocument("      <name>Akku " + kDash + "</name>\n");
    const json published = serve(started() + frame(opened(text)) + kEnd).lastDiagnostics();
    // The cursor stands at character 0 while the dash is at 17, and the diagnostics published by
    // the first run are sent along as the context.
    const Served s = serve(started() + frame(opened(text)) + frame(codeActionAt(3, 0, 3, 0, published)) + kEnd);
    EXPECT_EQ(s.response(2)["result"].size(), 1u) << s.raw;
}

// A quick fix the checker offers, sent back as the editor applies it: the document then
// passes. An astral character before each place makes UTF-16 columns differ from bytes and
// code points; the edit spans whole lines, so that a client counting either applies it right.
struct QuickFixCase {
    const char *name;
    std::string root;  // attributes of the root element
    std::string event; // attributes of the event
    long line;         // 0-based, where the cursor stands and the edit lies
    long from;         // UTF-16 units, where the problem starts
    std::string fixedLine;
    friend std::ostream &operator<<(std::ostream &out, const QuickFixCase &c) { return out << c.name; }
};

class LspQuickFix : public testing::TestWithParam<QuickFixCase> {};

TEST_P(LspQuickFix, OfferedAsAnEditThatMendsTheDocument) {
    const QuickFixCase &c = GetParam();
    const std::string text = "<!--" + kAstral + "--><eventCustomization" + c.root + ">\n  <events>\n    <!--" + kAstral +
                             "--><event " + c.event + ">\n      <name>Akku</name>\n    </event>\n  </events>\n" +
                             "</eventCustomization>\n";
    const Served s = serve(started() + frame(opened(text)) + frame(codeActionAt(c.line, c.from + 1, c.line, c.from + 1)) + kEnd);
    const json actions = s.response(2)["result"];
    ASSERT_EQ(actions.size(), 1u) << s.raw;
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    ASSERT_EQ(actions[0]["diagnostics"].size(), 1u) << actions[0];
    const json edits = actions[0]["edit"]["changes"][kUri];
    ASSERT_EQ(edits.size(), 1u) << actions[0];
    // The new text includes its line end, and the range reaches to the start of the next line;
    // without either, applying the edit would join or split lines.
    EXPECT_EQ(edits[0]["newText"], c.fixedLine);
    EXPECT_EQ(edits[0]["range"]["start"], (json{{"line", c.line}, {"character", 0}}));
    EXPECT_EQ(edits[0]["range"]["end"], (json{{"line", c.line + 1}, {"character", 0}}));

    const json applied = notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 1}}},
                                                                 {"contentChanges", {{{"range", edits[0]["range"]}, {"text", edits[0]["newText"]}}}}});
    const Served after = serve(started() + frame(opened(text)) + frame(applied) + kEnd);
    EXPECT_EQ(after.lastDiagnostics(), json::array());
}

// Three of the cases are different mistakes in the same tag, so mending them has to give this one
// line.
const std::string kFixedEvent = "    <!--" + kAstral + R"(--><event class="battery" code="3">)" + "\n";

const QuickFixCase kQuickFixes[] = {
    {"MisspeltKeyword", "", R"(class="batery" code="3")", 2, 27, kFixedEvent},
    {"LeadingZero", "", R"(class="battery" code="03")", 2, 42, kFixedEvent},
    {"FullWidthDigit", "", "class=\"battery\" code=\"\xEF\xBC\x93\"", 2, 42, kFixedEvent},
    {"NamespaceAnEditorAdded", R"( xmlns="urn:x")", R"(class="battery" code="3")", 0, 28,
     "<!--" + kAstral + "--><eventCustomization>\n"},
};
INSTANTIATE_TEST_SUITE_P(Fixes, LspQuickFix, testing::ValuesIn(kQuickFixes), qvtest::CaseName());

// A fix of several edits comes as one action; the editor applies them, the last first.
TEST(LspCodeActions, SeveralEditsOfOneFixMendTheDocumentTogether) {
    const std::string text = "<eventCustomization xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                             "    xsi:noNamespaceSchemaLocation=\"event.xsd\">\n  <language>de</language>\n"
                             "</eventCustomization>\n";
    // The attribute is blamed, on the line it stands; the declaration goes with it, in the
    // same edit of whole lines.
    const Served s = serve(started() + frame(opened(text)) + frame(codeActionAt(1, 10, 1, 10)) + kEnd);
    const json actions = s.response(2)["result"];
    ASSERT_EQ(actions.size(), 1u) << s.raw;
    const json edits = actions[0]["edit"]["changes"][kUri];
    ASSERT_EQ(edits.size(), 1u) << actions[0];
    EXPECT_EQ(edits[0]["range"]["start"], json({{"line", 0}, {"character", 0}})) << actions[0];
    json changes = json::array();
    // Ranges in a workspace edit refer to the text before any of them, while the changes of a
    // didChange apply one after the other. Starting with the last keeps the ranges ahead of it
    // valid.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e)
        changes.push_back({{"range", (*e)["range"]}, {"text", (*e)["newText"]}});
    const json applied =
        notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 1}}}, {"contentChanges", changes}});
    const Served after = serve(started() + frame(opened(text)) + frame(applied) + kEnd);
    EXPECT_EQ(after.lastDiagnostics(), json::array());
}

TEST(LspCodeActions, NoneAwayFromTheProblem) {
    const std::string text = eventDocument("      <name>Akku " + kDash + "</name>\n");
    const Served s = serve(started() + frame(opened(text)) + frame(codeActionAt(0, 0, 1, 3)) + kEnd);
    EXPECT_EQ(s.response(2)["result"], json::array());
}

} // namespace
