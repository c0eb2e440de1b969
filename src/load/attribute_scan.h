// A bounded look at the document's bytes before libxml2 parses them, and at each entity's
// text before libxml2 parses it as markup: how many attributes each start tag holds.
// Linear, allocation-free, fed in pieces as the file is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvparse {

// libxml2 2.9.14 compares each attribute and namespace declaration of a start tag with
// every earlier one: 60,000 attributes on one element took it 6 s, 100,000 took 15 s. At
// 1,000 one tag costs about a millisecond, and a 10 MB document made only of such tags
// parses in 4 times the time of one with ten attributes a tag (at 5,000: 20 times); no
// author or generator writes that many on one element.
inline constexpr std::uint32_t kMaxAttributes = 1000;

// Counts the attributes and namespace declarations of each start tag (its '=' signs
// outside quoted values) of the bytes fed. Comments, processing instructions, CDATA
// sections and the literals of declarations are passed over: an entity's markup is
// counted where it is used (ParseGuard). Feeding stops mattering once a count
// passes kMaxAttributes.
class AttributeScan {
  public:
    // False from the piece in which a start tag (or a declaration's literal) passes
    // kMaxAttributes on.
    bool feed(const char *bytes, std::size_t n);
    bool refused() const { return refused_; }
    // The line the refused tag is on, from 1.
    long line() const { return line_; }
    // Refuses from now on, for a tag found elsewhere at that line.
    void refuseAt(long line) {
        refused_ = true;
        line_ = line;
    }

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
    std::uint32_t equals_ = 0;   // '=' in the current tag
    long line_ = 1;
    bool refused_ = false;
};

} // namespace qvparse
