// Every kind of problem a load can meet, each with the status it causes, and the facts one
// problem carries. The loader's own messages are elsewhere: these are facts, not sentences.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qvparseXML.h"
#include "vocab/keyword_slips.h"
#include "vocab/vocab.h"

namespace qvparse {

// A place in the table that a reader filled: a display-text slot of one string section
// (index = severity number, log location id or class id) or an event entry (index into evt).
enum class SlotKind : std::uint8_t { Severity, LogLocation, Class, Event };

struct Slot {
    SlotKind kind;
    std::uint16_t index;
};

enum class ProblemKind : std::uint8_t {
    NotWellFormed,        // libxml2 could not parse the document
    EntityRefused,        // entity references the load could not replace
    EntityExternal,       // a reference to an entity declared SYSTEM or PUBLIC
    EntityUndeclared,     // a reference to an entity the document does not declare
    EntityTooLarge,       // references expanding past the load's bounds
    SchemaUnusable,       // the schema file could not be read or compiled
    SchemaRefused,        // one complaint of the schema's validator
    TextEmpty,            // a customized text element without any text
    TextTooLong,          // more UTF-8 bytes than the field holds
    TextLineBreak,        // a line feed in a customized text
    TextNotLatin1,        // a character without an ISO-8859-1 form
    CodeMalformed,        // an event's code that is no well-formed number (or is missing)
    CodeTooLarge,         // an event's code from 255 on
    TooManyEvents,        // the first event past the table's event limit
    EventIdMalformed,     // an event's id that is no well-formed number
    EventIdZero,          // an event's id of zero: loaded, but reported
    NumberWrapped,        // a hexadecimal code or id with more digits than 32 bits hold
    KeywordUnknown,       // a keyword the tables do not hold: slot 0, or passed over
    KeywordMissing,       // a keyword attribute or element that is absent
    DuplicateSeverityText,
    DuplicateLogLocationText,
    DuplicateClassText,
    DuplicateEvent,       // two events with the same class and code
    EventsRestarted,      // a later events section starts the event list over
    ChildReplaced,        // a second child of one kind in one event replaces the first
    TextReplaced,         // a display-text slot written again by a later element
    NamespaceDeclared,    // a default namespace declaration the schema's names are not in
    ElementNotAllowed,    // an element the schema does not allow where it stands
    AttributeNotAllowed,  // an attribute the schema does not allow on its element
    ParseWarning,         // libxml2's parser warned: the load's text holds it, accepted or not
};

struct ProblemKindInfo {
    ProblemKind kind;
    std::uint32_t status; // what a load returns for it; EVTCUS_OK for a warning
    const char *name;     // stable, for reports
};

inline constexpr std::array kProblemKinds = {
    ProblemKindInfo{ProblemKind::NotWellFormed, EVTCUS_ERR_XML, "not-well-formed"},
    ProblemKindInfo{ProblemKind::EntityRefused, EVTCUS_ERR_XML, "entity-refused"},
    ProblemKindInfo{ProblemKind::EntityExternal, EVTCUS_ERR_XML, "entity-external"},
    ProblemKindInfo{ProblemKind::EntityUndeclared, EVTCUS_ERR_XML, "entity-undeclared"},
    ProblemKindInfo{ProblemKind::EntityTooLarge, EVTCUS_ERR_XML, "entity-too-large"},
    ProblemKindInfo{ProblemKind::SchemaUnusable, EVTCUS_ERR_XML, "schema-unusable"},
    ProblemKindInfo{ProblemKind::SchemaRefused, EVTCUS_ERR_INVALID, "schema-refused"},
    ProblemKindInfo{ProblemKind::TextEmpty, EVTCUS_ERR_NO_TEXT, "text-empty"},
    ProblemKindInfo{ProblemKind::TextTooLong, EVTCUS_ERR_TOO_LONG, "text-too-long"},
    ProblemKindInfo{ProblemKind::TextLineBreak, EVTCUS_ERR_LINE_BREAK, "text-line-break"},
    ProblemKindInfo{ProblemKind::TextNotLatin1, EVTCUS_ERR_XML, "text-not-latin1"},
    ProblemKindInfo{ProblemKind::CodeMalformed, EVTCUS_ERR_NUM_FORMAT, "code-malformed"},
    ProblemKindInfo{ProblemKind::CodeTooLarge, EVTCUS_ERR_CODE_RANGE, "code-too-large"},
    ProblemKindInfo{ProblemKind::TooManyEvents, EVTCUS_ERR_TOO_MANY, "too-many-events"},
    ProblemKindInfo{ProblemKind::EventIdMalformed, EVTCUS_ERR_NUM_FORMAT, "event-id-malformed"},
    ProblemKindInfo{ProblemKind::EventIdZero, EVTCUS_OK, "event-id-zero"},
    ProblemKindInfo{ProblemKind::NumberWrapped, EVTCUS_OK, "number-wrapped"},
    ProblemKindInfo{ProblemKind::KeywordUnknown, EVTCUS_OK, "keyword-unknown"},
    ProblemKindInfo{ProblemKind::KeywordMissing, EVTCUS_OK, "keyword-missing"},
    ProblemKindInfo{ProblemKind::DuplicateSeverityText, EVTCUS_ERR_DUP_SEVERITY, "duplicate-severity-text"},
    ProblemKindInfo{ProblemKind::DuplicateLogLocationText, EVTCUS_ERR_DUP_LOCATION, "duplicate-log-location-text"},
    ProblemKindInfo{ProblemKind::DuplicateClassText, EVTCUS_ERR_DUP_CLASS, "duplicate-class-text"},
    ProblemKindInfo{ProblemKind::DuplicateEvent, EVTCUS_ERR_DUP_EVENT, "duplicate-event"},
    ProblemKindInfo{ProblemKind::EventsRestarted, EVTCUS_OK, "events-restarted"},
    ProblemKindInfo{ProblemKind::ChildReplaced, EVTCUS_OK, "child-replaced"},
    ProblemKindInfo{ProblemKind::TextReplaced, EVTCUS_OK, "text-replaced"},
    ProblemKindInfo{ProblemKind::NamespaceDeclared, EVTCUS_ERR_INVALID, "namespace-declared"},
    ProblemKindInfo{ProblemKind::ElementNotAllowed, EVTCUS_ERR_INVALID, "element-not-allowed"},
    ProblemKindInfo{ProblemKind::AttributeNotAllowed, EVTCUS_ERR_INVALID, "attribute-not-allowed"},
    ProblemKindInfo{ProblemKind::ParseWarning, EVTCUS_OK, "parse-warning"},
};

constexpr const ProblemKindInfo &kindInfo(ProblemKind kind) { return kProblemKinds[static_cast<std::size_t>(kind)]; }

namespace detail {
constexpr bool kindsInOrder() {
    for (std::size_t i = 0; i < kProblemKinds.size(); ++i)
        if (static_cast<std::size_t>(kProblemKinds[i].kind) != i)
            return false;
    return true;
}
static_assert(kindsInOrder(), "kProblemKinds is indexed by ProblemKind");
} // namespace detail

// A keyword, a number's form or a name is also the schema's to refuse: where the schema
// refused the document such a problem is one of its reasons, and one of them may stand for
// the validator's complaint about its element.
constexpr bool schemaRulesToo(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::KeywordUnknown:
    case ProblemKind::KeywordMissing:
    case ProblemKind::CodeMalformed:
    case ProblemKind::CodeTooLarge:
    case ProblemKind::EventIdMalformed:
    case ProblemKind::NumberWrapped:
    case ProblemKind::NamespaceDeclared:
    case ProblemKind::ElementNotAllowed:
    case ProblemKind::AttributeNotAllowed:
        return true;
    default:
        return false;
    }
}

// A place in the document: 1-based line, 1-based column in characters; 0 when unknown.
struct SourcePlace {
    long line = 0;
    long column = 0;
};

// From the first character up to (not including) the place after the last.
struct SourceSpan {
    SourcePlace from;
    SourcePlace to;
};

// What the parser saw where: a node's start tag, an attribute, a namespace declaration,
// the first line feed and the first character beyond ISO-8859-1 in an element's own text,
// an attribute's value, an element's text and the whole element (load/place_book.h).
enum class PlaceRole : std::uint8_t { StartTag, Attribute, Namespace, LineFeed, OutsideLatin1, Value, Text, Element };

inline constexpr std::size_t kMostNearest = kMostNearestKeywords;

// libxml2's structured error behind a parse or schema problem: which complaint it is, by
// domain (xmlErrorDomain) and code (xmlParserErrors, or xmlRelaxNGValidErr for the
// validator), and the names it gives (an element, an attribute, an entity, an encoding).
// Tools tell complaints apart by these, never by libxml2's sentence.
struct XmlErrorFact {
    int domain = 0;
    int code = 0;
    std::string_view str1;
    std::string_view str2;
    std::string_view str3;
    int int1 = 0;
    const xmlNode *node = nullptr; // the node libxml2 gives, when it gives one
};

// One problem. Pointers and views are valid only during the call that passes the fact.
struct ProblemFact {
    explicit ProblemFact(ProblemKind problem)
        : kind(problem), status(kindInfo(problem).status), warning(status == EVTCUS_OK) {}

    ProblemKind kind;
    // What this problem gives and how it counts, as the loader rules: the kind's status, or
    // EVTCUS_ERR_INVALID for a keyword or a number's form where the schema refused the
    // document; a warning where it gives no status.
    std::uint32_t status;
    bool warning;
    bool schemaLetsThrough = false;     // a keyword or a number's form the schema in use accepted
    bool deciding = false;              // the problem behind the status the load returned
    bool explained = false;             // a schema complaint a more specific fact told already
    const xmlNode *element = nullptr;   // the element concerned; null for a document-wide one
    const char *attribute = nullptr;    // the attribute it is about; null: the element or its text
    std::optional<std::string_view> value; // as written, references replaced, UTF-8; none: absent
    std::uint32_t number = 0;           // the value as the loader read it (a code, an ID)
    std::uint32_t limit = 0;            // bytes a field takes, the first refused code, most events
    std::uint32_t character = 0;        // the offending character (a line feed is 10)
    SourceSpan at;                      // the character, the attribute, or the start tag
    std::optional<Slot> slot;           // the table row it concerns
    const xmlNode *other = nullptr;     // the other element: a duplicate's partner, what was replaced
    SourceSpan otherAt;
    std::optional<Slot> otherSlot;      // the table row of the other element, when it has one
    std::string_view written;           // for a duplicate event: its code as this element writes it
    std::string_view otherWritten;      // ... and as the other element writes it
    std::optional<Vocabulary> vocabulary; // for a keyword: the table it belongs to
    KeywordSlip keywordSlip = KeywordSlip::Near; // for a keyword: what it most likely meant, in nearest
    std::uint32_t keywordNumber = 0;      // with KeywordSlip::Number: the number written
    std::array<std::string_view, kMostNearest> nearest{}; // for a keyword: the closest ones, best first;
                                                          // for a name: the allowed one it differs from in case
    std::span<const std::string> allowed; // for a name the schema refused: the names allowed there
    std::string_view message;           // libxml2's own text (parse and schema problems), to show
    XmlErrorFact error;                 // libxml2's structured error (parse and schema problems)
};

} // namespace qvparse
