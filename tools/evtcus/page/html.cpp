// The HTML builder: escapes every text and attribute value it is handed.
// Tag and attribute names come from the page's code only.
#include "page/html.h"

#include "page/escape.h"

namespace evtcus::render {

Html &Html::markup(std::string_view constant) {
    out_ += constant;
    return *this;
}

Html &Html::text(std::string_view text) {
    appendEscaped(out_, text);
    return *this;
}

Html &Html::marked(std::string_view text, Layout layout) {
    appendMarked(out_, text, layout);
    return *this;
}

Html &Html::quoted(std::string_view text, Attributes attributes) {
    return open("bdi", attributes).marked(text).close("bdi");
}

Html &Html::open(std::string_view tag, Attributes attributes) {
    out_ += '<';
    out_ += tag;
    for (const auto &[name, value] : attributes) {
        if (value.empty())
            continue;
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        appendEscaped(out_, value);
        out_ += '"';
    }
    out_ += '>';
    return *this;
}

Html &Html::close(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += '>';
    return *this;
}

Html &Html::element(std::string_view tag, std::string_view text, Attributes attributes) {
    return open(tag, attributes).text(text).close(tag);
}

} // namespace evtcus::render
