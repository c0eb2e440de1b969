// Wires the lifecycle, document synchronization and the features to the dispatcher. A
// document's diagnostics always describe the text of its latest version.
#include "lsp/server.h"

#include <string>

#include "lsp/buffer_check.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/framing.h"
#include "lsp/rpc.h"
#include "lsp/session.h"
#include "facts.h"

namespace evtcus::lsp {

namespace {

constexpr int kSyncIncremental = 2; // TextDocumentSyncKind.Incremental

// Compact, on one line, with non-ASCII characters left as they are. The replace handler puts
// U+FFFD where a string holds invalid UTF-8; the default handler would throw there, and the
// message would not be written.
std::string dumped(const json &message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

// The client's preferred encodings; UTF-8 and UTF-32 are taken before UTF-16, which
// costs a conversion, whenever the client offers them.
Encoding negotiatedEncoding(const json &params) {
    // A client that names no encodings gives an empty array here, so neither loop finds a match
    // and UTF-16 is the answer.
    const json offered = params.value("/capabilities/general/positionEncodings"_json_pointer, json::array());
    // The outer loop is the server's order of preference, the inner one the client's list: an
    // offer of UTF-32 followed by UTF-8 still gives Utf8. Entries that are not strings are passed
    // over.
    for (const Encoding e : {Encoding::Utf8, Encoding::Utf32})
        for (const json &name : offered)
            if (name.is_string() && name.get<std::string>() == encodingName(e))
                return e;
    return Encoding::Utf16;
}

// What is promised here must match the handlers in Server: incremental changes need apply to
// understand ranges, and includeText is what makes the client send the text that saved looks for.
// The encoding returned is the one the client must count characters in from then on.
json capabilities(Encoding encoding) {
    return {{"positionEncoding", encodingName(encoding)},
            {"textDocumentSync",
             {{"openClose", true}, {"change", kSyncIncremental}, {"save", {{"includeText", true}}}}},
            {"completionProvider", {{"triggerCharacters", json::array({"\"", "'", ">"})}}},
            {"hoverProvider", true},
            {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}};
}

// Reads one message at a time and finishes it before reading the next, so the handlers share
// session_ without locks. Document notifications change the session and publish diagnostics
// themselves through send; requests only return a result, which run sends. The handlers capture
// this, so a Server must stay where it was built.
class Server {
  public:
    Server(std::istream &in, std::ostream &out, const SchemaChoice &schema) : in_(in), out_(out) {
        // Set before the first message can be read, since every check uses it; no handler replaces
        // it later.
        session_.schema = schema;
        route();
    }

    // Ends at exit or at the end of the input. Both take the same way out, so the status depends
    // on whether the dispatcher saw a shutdown, not on how the loop ended.
    int run() {
        while (!dispatcher_.exited()) {
            const std::optional<Frame> frame = readFrame(in_);
            if (!frame)
                break;
            if (!frame->fault.empty()) {
                // A faulty frame has no body to take an id from, hence the null id. The loop goes
                // on with the next frame instead of ending the session.
                send(errorResponse(nullptr, rpc_error::kParseError, frame->fault));
                continue;
            }
            // Diagnostics a handler publishes go out while handle runs, so they precede whatever
            // reply it returns. A message without a reply writes nothing here.
            if (const std::optional<json> reply = dispatcher_.handle(frame->body))
                send(*reply);
        }
        return dispatcher_.exitStatus();
    }

  private:
    void route() {
        // The encoding is stored before the answer is built, so that the one announced and the one
        // used for positions are the same.
        dispatcher_.onInitialize([this](const json &params) {
            session_.encoding = negotiatedEncoding(params);
            return json{{"capabilities", capabilities(session_.encoding)},
                        {"serverInfo", {{"name", "evtcus"}, {"version", QVPARSEXML_VERSION_TEXT}}}};
        });
        // Registered with an empty body because nothing in the session depends on it.
        dispatcher_.onNotification("initialized", [](const json &) {});
        dispatcher_.onNotification("textDocument/didOpen", [this](const json &p) { opened(p); });
        dispatcher_.onNotification("textDocument/didChange", [this](const json &p) { changed(p); });
        dispatcher_.onNotification("textDocument/didSave", [this](const json &p) { saved(p); });
        dispatcher_.onNotification("textDocument/didClose", [this](const json &p) { closed(p); });
        // The features are given the session as the last document notification left it: the text
        // together with the result of its check.
        dispatcher_.onRequest("textDocument/completion", [this](const json &p) { return completion(session_, p); });
        dispatcher_.onRequest("textDocument/hover", [this](const json &p) { return hover(session_, p); });
        dispatcher_.onRequest("textDocument/codeAction", [this](const json &p) { return codeActions(session_, p); });
    }

    void send(const json &message) { writeFrame(out_, dumped(message)); }

    // Throws when a key is missing or the URI is not a string. Callers use it first, before they
    // touch the session, so such a message changes nothing.
    static std::string uriOf(const json &params) { return params.at("textDocument").at("uri").get<std::string>(); }

    void opened(const json &params) {
        const json &item = params.at("textDocument");
        // Creates the entry, or reuses the one already there: opening a URI a second time replaces
        // its text and version rather than adding a document.
        Document &document = session_.documents[item.at("uri").get<std::string>()];
        document.text = item.at("text").get<std::string>();
        document.version = item.value("version", 0L);
        check(item.at("uri").get<std::string>(), document);
    }

    void changed(const json &params) {
        const std::string uri = uriOf(params);
        const auto found = session_.documents.find(uri);
        // A change to a document that is not open is dropped: there is no text its ranges could
        // refer to, and no entry is made for it.
        if (found == session_.documents.end())
            return;
        Document &document = found->second;
        // Order matters: each range refers to the text as the changes before it left it. With
        // "ab", inserting "x" at character 0 and then "y" at character 1 gives "xyab".
        for (const json &change : params.at("contentChanges"))
            apply(document, change);
        // A message without a version keeps the one already stored. The check comes after all
        // changes, so the states between them are never reported.
        document.version = params.at("textDocument").value("version", document.version);
        check(uri, document);
    }

    // A change with a range replaces that range (its rangeLength, deprecated, is not
    // trusted); one without replaces the whole text.
    void apply(Document &document, const json &change) const {
        const std::string text = change.at("text").get<std::string>();
        const auto range = change.find("range");
        if (range == change.end()) {
            document.text = text;
            return;
        }
        const LineIndex lines(document.text, session_.encoding);
        const auto position = [](const json &p) { return Position{p.at("line").get<long>(), p.at("character").get<long>()}; };
        std::size_t from = lines.offsetOf(position(range->at("start")));
        std::size_t to = lines.offsetOf(position(range->at("end")));
        // A range given backwards is taken as the same range forwards: offsets 5 and 2 replace
        // bytes 2 to 4. Unswapped, to - from would wrap around to a huge unsigned count and the
        // replacement would remove everything from offset 5 on.
        if (to < from)
            std::swap(from, to);
        document.text.replace(from, to - from, text);
    }

    void saved(const json &params) {
        const std::string uri = uriOf(params);
        const auto found = session_.documents.find(uri);
        if (found == session_.documents.end())
            return;
        // The saved text, when sent, overrides what the changes added up to; without it the text
        // already held is checked again. The version stays as it was in both cases.
        if (const auto text = params.find("text"); text != params.end() && text->is_string())
            found->second.text = text->get<std::string>();
        check(uri, found->second);
    }

    void closed(const json &params) {
        const std::string uri = uriOf(params);
        // An empty list takes the document's problems off the editor's display, which would
        // otherwise keep the last ones published. A URI that was not open erases nothing and sends
        // nothing.
        if (session_.documents.erase(uri) != 0)
            send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
    }

    // The last step of opening, changing and saving, to be called once text and version are final.
    // The result is stored first because publishedDiagnostics reads it from the document, and it
    // stays there for later requests. The message has no id: it is a notification and expects no
    // answer.
    void check(const std::string &uri, Document &document) {
        document.result = checkBuffer(document.text, uri, session_.schema);
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", publishedDiagnostics(uri, document, session_.encoding)}});
    }

    // References to the caller's streams, which must outlive the server.
    std::istream &in_;
    std::ostream &out_;
    Session session_;
    Dispatcher dispatcher_;
};

} // namespace

// The temporary Server lives until run has returned, so the references its handlers hold stay
// valid throughout.
int serve(std::istream &in, std::ostream &out, const SchemaChoice &schema) { return Server(in, out, schema).run(); }

} // namespace evtcus::lsp
