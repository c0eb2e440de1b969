// A bounded look at the document's bytes before libxml2 parses them: how many attributes
// each start tag holds. Linear, allocation-free, fed in pieces as the file is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvparse {

// No element of a customization has more than a few attributes. libxml2 2.9.14 compares
// each attribute of an element with every earlier one: 60,000 attributes on one element
// took it 6 s, 100,000 took 15 s.
inline constexpr std::uint32_t kMaxAttributes = 100;

// Counts the attributes of each start tag (its '=' signs outside quoted values), in the
// document and in the literals of its declarations (an entity may hold markup). Comments,
// processing instructions and CDATA sections are passed over. Feeding stops mattering once
// a count passes kMaxAttributes.
class AttributeScan {
  public:
    // False from the piece in which a start tag (or a declaration's literal) passes
    // kMaxAttributes on.
    bool feed(const char *bytes, std::size_t n);
    bool refused() const { return refused_; }
    // The line the refused tag or literal is on, from 1.
    long line() const { return line_; }

  private:
    enum class State : std::uint8_t {
        Text, AfterLt, Tag, TagQuote, Bang, BangDash, Comment, CData, Pi, Decl, DeclQuote,
    };
    const char *scan(const char *p, const char *end);
    bool stepRare(char c);
    bool count();

    State state_ = State::Text;
    char quote_ = 0;
    std::uint8_t run_ = 0;       // closing characters seen in a row ("--", "]]", "?")
    std::uint32_t equals_ = 0;   // '=' in the current tag or literal
    long line_ = 1;
    bool refused_ = false;
};

} // namespace qvparse
