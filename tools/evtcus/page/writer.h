// Writes the preview page: one self-contained HTML document from the page model, with its
// style and script inside. Every text of the model is escaped; the page loads nothing.
#pragma once

#include <string>

#include "page/page.h"

namespace evtcus::render {

std::string writePage(const Page &page);

} // namespace evtcus::render
