// The attribute count of start tags, across the pieces a file is read in: text and quoted
// values are skipped with memchr, tags by a table. Never reads past the piece it is given.
#include "load/attribute_scan.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvparse {

namespace {

// Where an element name may start: a letter, '_', ':' or any byte of a multi-byte character.
bool startsName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// The bytes that end a run of a start tag's names and spaces.
constexpr std::array<bool, 256> kTagStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c : {'=', '"', '\'', '>'})
        stops[c] = true;
    return stops;
}();

const char *find(const char *from, const char *end, char c) {
    const void *at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at ? static_cast<const char *>(at) : end;
}

// Line feeds in [from, end), sixteen bytes a step where the target allows: each lane
// counts up to 255 steps before the lanes are summed.
long countLineFeeds(const char *from, const char *end) {
    long lines = 0;
#if defined(__SSE2__)
    constexpr std::ptrdiff_t kStep = 16;
    constexpr int kStepsPerSum = 255;
    const __m128i feed = _mm_set1_epi8('\n');
    while (end - from >= kStep) {
        __m128i lanes = _mm_setzero_si128();
        for (int steps = 0; steps < kStepsPerSum && end - from >= kStep; ++steps, from += kStep) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, feed));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lines += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; from < end; ++from)
        lines += *from == '\n';
    return lines;
}

} // namespace

bool AttributeScan::feed(const char *bytes, std::size_t n) {
    if (refused_)
        return false;
    const char *end = bytes + n;
    const char *stop = scan(bytes, end);
    line_ += countLineFeeds(bytes, refused_ ? stop + 1 : end);
    return !refused_;
}

// Where the piece was refused, or its end. The common states move by whole runs; the
// rare ones (comments, CDATA sections, instructions, declarations) a byte at a time.
const char *AttributeScan::scan(const char *p, const char *end) {
    while (p < end) {
        switch (state_) {
        case State::Text:
            p = find(p, end, '<');
            if (p < end) {
                ++p;
                state_ = State::AfterLt;
            }
            continue;
        case State::AfterLt:
            equals_ = 0;
            run_ = 0;
            state_ = *p == '!' ? State::Bang : *p == '?' ? State::Pi : startsName(*p) ? State::Tag : State::Text;
            ++p;
            continue;
        case State::TagQuote:
            p = find(p, end, quote_);
            if (p < end) {
                ++p;
                state_ = State::Tag;
            }
            continue;
        case State::Tag:
            while (p < end && !kTagStops[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end)
                continue;
            if (*p == '=') {
                if (count())
                    return p;
            } else if (*p == '>') {
                state_ = State::Text;
            } else {
                quote_ = *p;
                state_ = State::TagQuote;
            }
            ++p;
            continue;
        default:
            if (stepRare(*p))
                return p;
            ++p;
            continue;
        }
    }
    return end;
}

// True when the tag passes kMaxAttributes.
bool AttributeScan::count() {
    if (++equals_ > kMaxAttributes)
        refused_ = true;
    return refused_;
}

// Comments, CDATA sections and processing instructions end at their closing sequence;
// run_ counts its characters seen so far. True when c refuses the document.
bool AttributeScan::stepRare(char c) {
    switch (state_) {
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
            state_ = State::DeclQuote;
        } else if (c == '>' || c == '[')
            state_ = State::Text;
        break;
    case State::DeclQuote:
        // What a literal holds is markup only where an entity is used, and only as libxml2
        // then reads it (character references replaced): counted there.
        if (c == quote_)
            state_ = State::Decl;
        break;
    case State::Text:
    case State::AfterLt:
    case State::Tag:
    case State::TagQuote:
        break;
    }
    return false;
}

} // namespace qvparse
