// Reads the markup from the start of the text up to the cursor, keeping the stack of open
// elements. Never reads past the text; an unfinished document is read as far as it goes.
#include "lsp/cursor.h"

#include <cctype>
#include <vector>

namespace evtcus::lsp {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

class Reader {
  public:
    Reader(std::string_view text, std::size_t offset) : text_(text), offset_(offset) {}

    std::optional<AtCursor> run() {
        while (at_ < text_.size() && at_ <= offset_) {
            if (text_[at_] != '<') {
                const std::size_t next = std::min(text_.find('<', at_), text_.size());
                if (offset_ >= at_ && offset_ <= next && !open_.empty())
                    return content(at_, next);
                at_ = next;
                continue;
            }
            if (at_ == offset_ && !open_.empty() && at_ > 0 && text_[at_ - 1] == '>')
                return content(at_, at_); // an empty element's text: <severity>|</severity>
            if (skipped("<!--", "-->") || skipped("<![CDATA[", "]]>") || skipped("<?", "?>") || skipped("<!", ">"))
                continue;
            if (text_.compare(at_, 2, "</") == 0) {
                at_ = std::min(text_.find('>', at_), text_.size() - 1) + 1;
                if (!open_.empty())
                    open_.pop_back();
                continue;
            }
            if (auto found = startTag())
                return found;
        }
        return std::nullopt;
    }

  private:
    // Passes over a construct that holds no values; false when none starts here.
    bool skipped(std::string_view open, std::string_view close) {
        if (text_.compare(at_, open.size(), open) != 0)
            return false;
        const std::size_t end = text_.find(close, at_ + open.size());
        at_ = end == std::string_view::npos ? text_.size() : end + close.size();
        if (at_ > offset_)
            at_ = text_.size(); // the cursor is inside it
        return true;
    }

    std::string name() {
        const std::size_t from = at_;
        while (at_ < text_.size() && isNameChar(text_[at_]))
            ++at_;
        return std::string(text_.substr(from, at_ - from));
    }

    void spaces() {
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
    }

    // Reads a start tag; the attribute value the cursor is in, if it is in one.
    std::optional<AtCursor> startTag() {
        const std::size_t nameBegin = ++at_;
        const std::string element = name();
        if (offset_ >= nameBegin && offset_ <= at_) {
            return AtCursor{element, parent(), "", nameBegin, at_, text_.substr(nameBegin, at_ - nameBegin), true, open_};
        }
        for (;;) {
            spaces();
            if (at_ >= text_.size())
                return std::nullopt;
            if (text_.compare(at_, 2, "/>") == 0) {
                at_ += 2;
                return std::nullopt;
            }
            if (text_[at_] == '>') {
                ++at_;
                open_.push_back(element);
                return std::nullopt;
            }
            if (text_[at_] == '<')
                return std::nullopt; // a tag left unfinished while the next one is written
            const std::string attribute = name();
            if (attribute.empty()) {
                ++at_; // not an attribute: read on, as a parser recovering would
                continue;
            }
            spaces();
            if (at_ >= text_.size() || text_[at_] != '=')
                continue;
            ++at_;
            spaces();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
                continue;
            const char quote = text_[at_];
            const std::size_t begin = ++at_;
            // An unclosed value ends where the line does: the author is still typing it.
            std::size_t end = text_.find(quote, begin);
            const std::size_t lineEnd = text_.find_first_of("\r\n<>", begin);
            if (end == std::string_view::npos || (lineEnd < end && offset_ <= lineEnd))
                end = std::min(lineEnd, text_.size());
            if (offset_ >= begin && offset_ <= end)
                return AtCursor{element, parent(), attribute, begin, end, text_.substr(begin, end - begin), false, {}};
            at_ = end < text_.size() && text_[end] == quote ? end + 1 : end;
        }
    }

    std::optional<AtCursor> content(std::size_t begin, std::size_t end) const {
        // The value without the spaces that lay it out.
        std::size_t first = begin, last = end;
        while (first < last && isSpace(text_[first]))
            ++first;
        while (last > first && isSpace(text_[last - 1]))
            --last;
        if (first == last)
            first = last = offset_;
        return AtCursor{open_.back(), open_.size() > 1 ? open_[open_.size() - 2] : "", "", first, last,
                        text_.substr(first, last - first), false, {}};
    }

    std::string parent() const { return open_.empty() ? "" : open_.back(); }

    std::string_view text_;
    std::size_t offset_;
    std::size_t at_ = 0;
    std::vector<std::string> open_;
};

} // namespace

std::optional<AtCursor> valueAt(std::string_view text, std::size_t offset) {
    return Reader(text, offset).run();
}

} // namespace evtcus::lsp
