// The book of places of one document: where the parser saw each element, reference and
// namespace declaration, kept as byte offsets, and the document as the parser read it.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "load/problems.h"

namespace qvparse {

// Bytes [from, to) of PlaceBook::source(): the document as the parser reads it, in UTF-8.
struct ByteSpan {
    std::size_t from = 0;
    std::size_t to = 0;

    std::size_t size() const { return to - from; }
    bool operator==(const ByteSpan &) const = default;
};

// A load with an observer that hands it a book records into it while the document is
// parsed: a few bytes per element and the document's bytes as read. Offsets become lines
// and columns only when a place is asked for, which an accepted document never does.
// Questions are asked once the document is parsed, while the load runs (the nodes they
// name live only as long); source() and the offsets stay valid after it. One book serves
// one load.
//
// An observer owns the book and lends it to the load:
//     qvparse::PlaceBook *placeBook() override { return &book_; }
// Every fact then carries its place from it, and in problem() the observer asks for more,
// say the exact bytes of an attribute's value:
//     if (const auto value = book_.span(xmlHasProp(fact.element, name), PlaceRole::Value))
//         book_.source().substr(value->from, value->size());
class PlaceBook {
  public:
    // ---- Asked by the loader and its tools.

    // The span of a node in a role, in bytes of source(); none where the parser did not
    // see it in the document itself.
    //   StartTag   an element's "<" to after its ">" or "/>"; an entity reference node's
    //              "&" to after its ";"
    //   Attribute  an attribute's name to after its closing quote (a namespace
    //              declaration's with Namespace)
    //   Value      an attribute's (or namespace declaration's) value as written, inside
    //              its quotes, references included
    //   Text       an element's content as written, after its start tag up to its end
    //              tag's "<"; empty, at the "/", for an element written "<a/>"
    //   Element    an element's "<" to after its end tag's ">"
    //   LineFeed, OutsideLatin1  the first such character in an element's own text before
    //              any child element: the character as written (a CR LF pair is one line
    //              feed), or the reference that stands for it
    // A node copied from an entity's content is placed at the reference it replaced, in
    // every role.
    std::optional<ByteSpan> span(const void *node, PlaceRole role) const;
    // The same span as lines and columns; all zero where span() has none.
    SourceSpan place(const void *node, PlaceRole role) const;
    // The 1-based line and column (in characters of the document) of an offset of source().
    SourcePlace placeAt(std::size_t offset) const;
    SourceSpan placeOf(ByteSpan span) const { return {placeAt(span.from), placeAt(span.to)}; }
    // The document as the parser reads it: a UTF-8 document as it is (its byte order mark
    // included), a UTF-16, ISO-8859-1 (or ASCII), ISO-8859-15 or windows-1252 one
    // converted to UTF-8, the characters the same. Empty, and no place known, for a
    // document in any other encoding.
    std::string_view source() const;
    // The references ("&...;") written in a span of source(), outside comments and CDATA
    // sections, in order.
    std::vector<ByteSpan> referencesIn(ByteSpan span) const;
    // The offset in the file's own bytes of an offset of source(): the same for UTF-8,
    // counted through the characters for the others.
    std::optional<std::size_t> fileOffset(std::size_t offset) const;

    // ---- Told by the parser's watch (load/places.cpp) and the entity replacement.

    void read(const char *bytes, std::size_t size) noexcept;
    // offset: the parser's own, of the ">" or "/>" that ends a start tag. The first start
    // tag is told with the bytes found there, which tie the parser's offsets to source().
    void startTag(const xmlNode *element, std::size_t offset) noexcept;
    void firstStartTag(const xmlNode *element, std::size_t offset, std::string_view bytesThere) noexcept;
    // offset: the parser's own, after the ">" or "/>" that ends an element.
    void endTag(const xmlNode *element, std::size_t offset) noexcept;
    // offset: the parser's own, after the ";" of an entity reference left in the tree.
    void reference(const xmlNode *node, std::size_t offset) noexcept;
    // A copy of an entity's node, made where reference stood.
    void copiedAt(const xmlNode *copy, const xmlNode *reference);
    // The reference in the document itself a node was copied at; the node itself if none.
    const xmlNode *copiedFrom(const xmlNode *node) const;

  private:
    enum class Kind : std::uint8_t { TagEnd, EndTagEnd, Reference, NamespaceOwner, CopiedAt };
    struct Told {
        std::uintptr_t key;   // node * 8 + kind
        std::uintptr_t value; // a parser offset; for NamespaceOwner and CopiedAt a node
    };

    static std::uintptr_t key(const void *node, Kind kind) {
        return reinterpret_cast<std::uintptr_t>(node) * 8 + static_cast<std::uintptr_t>(kind);
    }
    // Called from libxml2's callbacks, which no exception may cross: a book that ran out of
    // memory knows no place any more.
    void tell(const void *node, Kind kind, std::uintptr_t value) noexcept {
        try {
            told_.push_back({key(node, kind), value});
        } catch (...) {
            lost_ = true;
        }
    }
    std::optional<std::uintptr_t> find(const void *node, Kind kind) const;
    void buildIndex() const;
    // source() ready to be read: converted, tied to the parser's offsets, lines indexed.
    bool ready() const;
    std::optional<std::size_t> sourceOffset(std::uintptr_t parserOffset) const;

    std::optional<ByteSpan> startTagOf(const xmlNode *element) const;
    std::optional<ByteSpan> elementSpan(const xmlNode *element, PlaceRole role) const;
    std::optional<ByteSpan> attributeSpan(const xmlNode *element, std::string_view qname, PlaceRole role) const;
    std::optional<ByteSpan> referenceSpan(const xmlNode *node) const;
    std::optional<ByteSpan> notableInText(const xmlNode *element, PlaceRole role) const;

    std::vector<Told> told_; // in the order told
    static constexpr std::size_t kFewestSlots = 16;
    static std::size_t slotOf(std::uintptr_t key) {
        constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15; // Fibonacci hashing
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * kSpread) >> 32);
    }
    mutable std::vector<std::uint32_t> slots_; // 1 + an index into told_; 0 free
    mutable std::size_t indexed_ = 0;          // told_ entries in slots_
    std::string read_;                  // the file's bytes as read
    std::size_t firstTagOffset_ = 0;    // the parser's offset of the first start tag's end
    std::string firstTagBytes_;         // and the bytes there, as the parser had them
    bool lost_ = false;                 // something told could not be kept

    enum class Encoding : std::uint8_t { Utf8, Utf16LE, Utf16BE, SingleBytes };
    mutable bool prepared_ = false;
    mutable bool usable_ = false;
    mutable Encoding encoding_ = Encoding::Utf8;
    mutable std::size_t switchedAt_ = 0;  // the file offset from which a converted file is converted
    mutable std::string converted_;       // source() where the file is not UTF-8
    mutable std::ptrdiff_t shift_ = 0;    // source() offset less the parser's
    mutable std::vector<std::size_t> lineStarts_;
    // The characters before every kCharacterMarkBytes-th byte of source().
    static constexpr std::size_t kCharacterMarkBytes = 256;
    mutable std::vector<std::size_t> characterMarks_;
    void markCharacters(std::string_view text) const;
    std::size_t charactersBefore(std::string_view text, std::size_t offset) const;
};

} // namespace qvparse
