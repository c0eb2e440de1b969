// The requests an editor makes about a place in a document: completion, hover and code
// actions. Each reads the session and answers; none changes a document.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/session.h"

namespace evtcus::lsp {

using json = nlohmann::json;

// The open document a request names; throws RpcError when it is not open.
const Document &requestedDocument(const Session &session, const json &params);

json completion(const Session &session, const json &params);
json hover(const Session &session, const json &params);
json codeActions(const Session &session, const json &params);

} // namespace evtcus::lsp
