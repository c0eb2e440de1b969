// The preview page's own style and script, constant and the same for every document.
// They carry no document data: the script reads the page's table from the DOM.
#pragma once

namespace evtcus::render {

extern const char kPageStyle[];
extern const char kPageScript[];

} // namespace evtcus::render
