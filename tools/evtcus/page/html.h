// A small HTML builder: tags and attribute names are the caller's constants, while every
// text and attribute value is escaped on its way in. Builds one string; writes nothing else.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "page/escape.h"

namespace evtcus::render {

class Html {
  public:
    using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    // Markup of the page's own, never a text of the document.
    Html &markup(std::string_view constant);
    Html &text(std::string_view text);
    // A text of the document, its invisible characters marked (page/escape.h).
    Html &marked(std::string_view text, Layout layout = Layout::Marked);
    // The same inside <bdi>, so that its direction cannot reorder the text around it.
    Html &quoted(std::string_view text, Attributes attributes = {});
    // An attribute with an empty value is left out, so optional ones need no branch.
    Html &open(std::string_view tag, Attributes attributes = {});
    Html &close(std::string_view tag);
    // open, text, close.
    Html &element(std::string_view tag, std::string_view text, Attributes attributes = {});

    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

} // namespace evtcus::render
