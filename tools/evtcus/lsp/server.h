// The language server: reads framed messages from in, answers on out, until exit or the
// end of in. Diagnostics are published for every change; nothing is written to the disk.
#pragma once

#include <istream>
#include <ostream>

#include "run/schema_choice.h"

namespace evtcus::lsp {

// The exit status: 0 after shutdown then exit, 1 otherwise.
int serve(std::istream &in, std::ostream &out, const SchemaChoice &schema);

} // namespace evtcus::lsp
