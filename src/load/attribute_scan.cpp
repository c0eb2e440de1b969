// The attribute count of start tags, one byte at a time, across the pieces a file is read
// in. Never reads past the piece it is given; keeps no more than a few bytes of state.
#include "load/attribute_scan.h"

namespace qvparse {

namespace {

// Where an element name may start: a letter, '_', ':' or any byte of a multi-byte character.
bool startsName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

} // namespace

bool AttributeScan::feed(const char *bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && !refused_; ++i)
        step(bytes[i]);
    return !refused_;
}

void AttributeScan::count() {
    if (++equals_ > kMaxAttributes)
        refused_ = true;
}

// Comments, CDATA sections and processing instructions end at their closing sequence;
// run_ counts its characters seen so far.
void AttributeScan::step(char c) {
    if (c == '\n')
        ++line_;
    switch (state_) {
    case State::Text:
        if (c == '<')
            state_ = State::AfterLt;
        break;
    case State::AfterLt:
        equals_ = 0;
        run_ = 0;
        state_ = c == '!' ? State::Bang : c == '?' ? State::Pi : startsName(c) ? State::Tag : State::Text;
        break;
    case State::Tag:
        if (c == '=')
            count();
        else if (isQuote(c)) {
            quote_ = c;
            state_ = State::TagQuote;
        } else if (c == '>')
            state_ = State::Text;
        break;
    case State::TagQuote:
        if (c == quote_)
            state_ = State::Tag;
        break;
    case State::Bang:
        state_ = c == '-' ? State::BangDash : c == '[' ? State::CData : State::Decl;
        break;
    case State::BangDash:
        state_ = c == '-' ? State::Comment : State::Decl;
        break;
    case State::Comment:
        if (c == '>' && run_ >= 2)
            state_ = State::Text;
        run_ = c == '-' ? static_cast<std::uint8_t>(run_ < 2 ? run_ + 1 : 2) : 0;
        break;
    case State::CData:
        if (c == '>' && run_ >= 2)
            state_ = State::Text;
        run_ = c == ']' ? static_cast<std::uint8_t>(run_ < 2 ? run_ + 1 : 2) : 0;
        break;
    case State::Pi:
        if (c == '>' && run_ >= 1)
            state_ = State::Text;
        run_ = c == '?' ? 1 : 0;
        break;
    case State::Decl:
        // A declaration ends at '>' outside its literals; the document type's internal
        // subset is read as text, so the declarations inside it are seen one by one.
        if (isQuote(c)) {
            quote_ = c;
            equals_ = 0;
            state_ = State::DeclQuote;
        } else if (c == '>' || c == '[')
            state_ = State::Text;
        break;
    case State::DeclQuote:
        if (c == quote_)
            state_ = State::Decl;
        else if (c == '=')
            count();
        break;
    }
}

} // namespace qvparse
