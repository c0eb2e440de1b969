// What the server knows between messages: the negotiated encoding, the schema and each open
// document with its text and its latest check. Documents are the editor's, never the disk's.
#pragma once

#include <map>
#include <string>

#include "run/check.h"
#include "lsp/positions.h"
#include "run/schema_choice.h"

namespace evtcus::lsp {

struct Document {
    std::string text;   // UTF-8, as the editor sent it
    long version = 0;
    CheckResult result; // the check of this text
};

struct Session {
    SchemaChoice schema;
    Encoding encoding = Encoding::Utf16;
    std::map<std::string, Document, std::less<>> documents; // by URI, exactly as received
};

} // namespace evtcus::lsp
