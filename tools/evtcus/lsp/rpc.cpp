// Routes JSON-RPC messages and keeps the lifecycle: nothing but initialize before
// initialize, nothing but exit after shutdown. A handler's failure answers its request only.
#include "lsp/rpc.h"

#include <exception>
#include <iostream>
#include <string>

namespace evtcus::lsp {

namespace {

constexpr std::string_view kInitialize = "initialize";
constexpr std::string_view kShutdown = "shutdown";
constexpr std::string_view kExit = "exit";
constexpr std::string_view kProtocolPrefix = "$/"; // notifications a server may ignore

// The result member is written even when it is null, as for shutdown: a JSON-RPC success response
// must carry one.
json response(const json &id, json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

// A null or fractional id is refused; handle then answers with a null id, since it has no usable
// one to repeat.
bool validId(const json &id) { return id.is_number_integer() || id.is_string(); }

// A \uXXXX escape at text[at] (the backslash): its code, or -1 when there is none.
long escapedUnit(std::string_view text, std::size_t at) {
    constexpr std::size_t kEscapeLength = 6;
    // The length test comes first because the caller also asks about the place after an escape,
    // which may lie beyond the end of the body.
    if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long code = 0;
    for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        // The digits are read from the highest down: 00e9 gives 14 * 16 + 9 = 233.
        code = code * 16 + digit;
    }
    return code;
}

bool isHighSurrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool isLowSurrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

// JSON as clients write it: a string's half of a surrogate pair without its other half (what
// a UTF-16 editor holds for a broken character) is taken as U+FFFD, not refused. Escapes of
// backslashes and every other byte stay as they are.
std::string withLoneSurrogatesReplaced(std::string_view body) {
    constexpr std::string_view kReplacement = "\\uFFFD";
    constexpr std::size_t kEscapeLength = 6;
    std::string out;
    out.reserve(body.size());
    for (std::size_t at = 0; at < body.size();) {
        // Plain bytes are copied one at a time, and so is a backslash that ends the body; the
        // parser is left to refuse that one.
        if (body[at] != '\\' || at + 1 >= body.size()) {
            out += body[at++];
            continue;
        }
        const long code = escapedUnit(body, at);
        if (code < 0) {
            out.append(body.substr(at, 2)); // an escape of another kind, a backslash's included
            at += 2;
            continue;
        }
        const bool paired = isHighSurrogate(code) && isLowSurrogate(escapedUnit(body, at + kEscapeLength));
        if (paired) {
            out.append(body.substr(at, 2 * kEscapeLength));
            at += 2 * kEscapeLength;
            continue;
        }
        // Only one escape is consumed, so after a high half without its partner the next escape is
        // judged afresh and may itself begin a pair. The replacement is as long as what it
        // replaces, so the output has the length of the body.
        out.append(isHighSurrogate(code) || isLowSurrogate(code) ? kReplacement : body.substr(at, kEscapeLength));
        at += kEscapeLength;
    }
    return out;
}

} // namespace

json errorResponse(const json &id, int code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

std::optional<json> Dispatcher::handle(std::string_view body) {
    const bool escapesUnits = body.find("\\u") != std::string_view::npos;
    const json message = escapesUnits ? json::parse(withLoneSurrogatesReplaced(body), nullptr, false)
                                      : json::parse(body, nullptr, false);
    // The parser was told not to throw, so bad JSON shows up as a discarded value. No id could be
    // read from it, hence the null.
    if (message.is_discarded())
        return errorResponse(nullptr, rpc_error::kParseError, "the message is not valid JSON");
    // An array is refused here too, so JSON-RPC batches are not taken.
    if (!message.is_object())
        return errorResponse(nullptr, rpc_error::kInvalidRequest, "a message is one JSON object");
    const auto method = message.find("method");
    const auto id = message.find("id");
    if (method == message.end()) {
        if (id != message.end() && (message.contains("result") || message.contains("error")))
            return std::nullopt; // the client's answer to a request this server never sends
        return errorResponse(id != message.end() && validId(*id) ? *id : json(nullptr), rpc_error::kInvalidRequest,
                             "the message has no method");
    }
    const auto version = message.find("jsonrpc");
    // A missing version is tested before it is dereferenced. The comparison is with the string, so
    // a numeric 2.0 is refused. A malformed message without an id is still answered, with a null
    // id.
    if (!method->is_string() || (id != message.end() && !validId(*id)) || version == message.end() || *version != "2.0")
        return errorResponse(id != message.end() && validId(*id) ? *id : json(nullptr), rpc_error::kInvalidRequest,
                             "not a JSON-RPC 2.0 request or notification");
    const auto params = message.find("params");
    const json noParams = json::object();
    // Absent and null params both reach the handler as an empty object. noParams is a named local
    // because p refers to it until the handler returns.
    const json &p = params == message.end() || params->is_null() ? noParams : *params;
    // The missing id alone makes a message a notification; an exit sent with an id goes to
    // handleRequest and does not end the session.
    if (id == message.end()) {
        handleNotification(method->get<std::string>(), p);
        return std::nullopt;
    }
    return handleRequest(*id, method->get<std::string>(), p);
}

std::optional<json> Dispatcher::handleRequest(const json &id, const std::string &method, const json &params) {
    // The order of these tests decides the answer: initialize after shutdown is told that the
    // server is initialized already, and shutdown before initialize is refused, which leaves
    // exitStatus at 1.
    if (method == kInitialize && state_ != State::Starting)
        return errorResponse(id, rpc_error::kInvalidRequest, "the server is initialized already");
    if (method != kInitialize && state_ == State::Starting)
        return errorResponse(id, rpc_error::kServerNotInitialized, "the server is not initialized yet");
    if (state_ == State::ShuttingDown)
        return errorResponse(id, rpc_error::kInvalidRequest, "the server is shutting down");
    if (method == kShutdown) {
        state_ = State::ShuttingDown;
        // Kept apart from state_ for exitStatus; a second shutdown is refused above and changes
        // nothing.
        shutDown_ = true;
        return response(id, nullptr);
    }
    const Request *handler = &initialize_;
    if (method != kInitialize) {
        const auto found = requests_.find(method);
        if (found == requests_.end())
            return errorResponse(id, rpc_error::kMethodNotFound, "unknown method " + method);
        handler = &found->second;
    }
    try {
        json result = (*handler)(params);
        // The state moves on only once the handler has returned, so a failed initialize leaves the
        // server in Starting and the client can send it again.
        if (method == kInitialize)
            state_ = State::Running;
        return response(id, std::move(result));
    } catch (const RpcError &e) {
        // RpcError and json::exception both derive from std::exception, so they must be caught
        // before it to keep their own codes.
        return errorResponse(id, e.code(), e.what());
    } catch (const json::exception &e) {
        return errorResponse(id, rpc_error::kInvalidParams, std::string("the parameters do not fit: ") + e.what());
    } catch (const std::exception &e) {
        std::cerr << "evtcus lsp: " << method << ": " << e.what() << '\n';
        return errorResponse(id, rpc_error::kInternalError, e.what());
    }
}

void Dispatcher::handleNotification(const std::string &method, const json &params) {
    if (method == kExit) {
        // Taken in every state, even before initialize. It only sets a flag, which the caller has
        // to read through exited().
        exited_ = true;
        return;
    }
    // Before initialize and after shutdown, notifications are dropped.
    if (state_ != State::Running)
        return;
    const auto found = notifications_.find(method);
    if (found == notifications_.end()) {
        if (!std::string_view(method).starts_with(kProtocolPrefix))
            std::cerr << "evtcus lsp: ignored the notification " << method << '\n';
        return;
    }
    try {
        found->second(params);
    } catch (const std::exception &e) {
        // A notification has no id to answer, so a handler's failure is only logged, and the next
        // message is handled as usual.
        std::cerr << "evtcus lsp: " << method << ": " << e.what() << '\n';
    }
}

} // namespace evtcus::lsp
