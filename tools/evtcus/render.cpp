// The place of `evtcus render`, the HTML preview of a document: registers its subcommand.
// Until the preview exists it adds nothing, so the command line stays as it is.
#include "commands.h"

namespace evtcus {

void addRenderCommand(CLI::App &, Run &) {}

} // namespace evtcus
