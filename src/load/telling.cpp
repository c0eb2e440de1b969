// Facts from the readers while a load tells every problem: texts, keywords, replaced slots
// and duplicate pairs. Reads the tree and the scratch table only; writes neither.
#include "load/telling.h"

#include <libxml/xmlstring.h>

#include <cstring>

#include "load/complaints.h"
#include "load/duplicates.h"
#include "load/value_places.h"
#include "text/characters.h"
#include "xml/xml_text.h"

namespace qvparse {

namespace {

constexpr std::uint32_t kLineFeed = '\n';

// The first character of text without an ISO-8859-1 form (U+FFFD for a malformed byte),
// or 0.
std::uint32_t firstOutsideLatin1(std::string_view text) {
    // In "aé€" the a is stepped over as ASCII, é (U+00E9) has a form and moves the position by its
    // two bytes, and € (U+20AC) is returned. A result of 0 can mean "none" because the text comes
    // from a C string, which holds no zero character.
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        // Goes in as the bytes that may be read and comes out as the character's length. With two
        // bytes left it is 2, so a character cut off by the end is not read past it.
        int length = static_cast<int>(text.size() - at < 4 ? text.size() - at : 4);
        const int c = xmlGetUTF8Char(reinterpret_cast<const unsigned char *>(text.data() + at), &length);
        // A failed decode gives no length to move on by, so the scan has to end here.
        if (c < 0)
            return kReplacementCharacter;
        if (!hasLatin1Form(static_cast<std::uint32_t>(c)))
            return static_cast<std::uint32_t>(c);
        at += static_cast<std::size_t>(length);
    }
    return 0;
}

ProblemKind duplicateKind(SlotKind kind) {
    switch (kind) {
    case SlotKind::Severity:
        return ProblemKind::DuplicateSeverityText;
    case SlotKind::LogLocation:
        return ProblemKind::DuplicateLogLocationText;
    case SlotKind::Class:
        return ProblemKind::DuplicateClassText;
    case SlotKind::Event:
        break;
    }
    return ProblemKind::DuplicateEvent;
}

// An element counts as inside itself; a null element is inside nothing.
bool inside(const xmlNode *element, const xmlNode *ancestor) {
    for (const xmlNode *n = element; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

// The level and status a fact has in this load: a keyword, a number's form or a name the
// schema also refused is one of the schema's reasons; one it let through stays a warning.
void settleLevel(const ReportState &report, ProblemFact &fact) {
    fact.status = kindInfo(fact.kind).status;
    fact.warning = fact.status == EVTCUS_OK;
    if (!schemaRulesToo(fact.kind))
        return;
    // The same unknown keyword is thus an error with EVTCUS_ERR_INVALID after a schema refusal,
    // and otherwise keeps its kind's own status.
    if (report.schemaRefused) {
        fact.status = EVTCUS_ERR_INVALID;
        fact.warning = false;
    } else if (fact.status == EVTCUS_OK) {
        fact.schemaLetsThrough = true;
    }
}

ProblemFact factAt(ProblemKind kind, const xmlNode *element) {
    ProblemFact fact{kind};
    fact.element = element;
    return fact;
}

} // namespace

// Returns a reference to the pointer, so that telling::stored can read the earlier element and put
// the new one in its place. Null means that no element of this load is known for the slot. The
// index is not checked here: callers pass one that is in range.
const xmlNode *&ReportState::storedBy(Slot slot) {
    switch (slot.kind) {
    case SlotKind::Severity:
        return severities[slot.index];
    case SlotKind::LogLocation:
        return logLocations[slot.index];
    case SlotKind::Class:
        return classes[slot.index];
    case SlotKind::Event:
        break;
    }
    return events[slot.index];
}

// Takes the fact by value because it completes it: level, deciding mark, places and slot are
// filled in before the observer gets it. Callers may therefore change their own fact and tell it
// again, as telling::text does.
void LoadContext::tell(ProblemFact fact) const {
    if (!report || !options.observer)
        return;
    // Counts skipped facts too. With skip at 2, the first two facts raise told to 2 and go no
    // further, so neither can become the deciding one; the third reaches the observer.
    ++report->told;
    if (report->skip > 0) {
        --report->skip;
        return;
    }
    // Has to come before the deciding test, which reads the status set here.
    settleLevel(*report, fact);
    // A plain load stops at its first refusal: the first fact with a status is the verdict's.
    // Where the schema refused, a reason inside the element of its first complaint is.
    const bool mayDecide = !report->decidingWithin ||
                           (schemaRulesToo(fact.kind) && inside(fact.element, report->decidingWithin));
    if (!report->decided && fact.status != EVTCUS_OK && mayDecide) {
        fact.deciding = true;
        report->decided = true;
    }
    if (report->complaints && schemaRulesToo(fact.kind))
        report->complaints->explainedBy(fact.element);
    if (fact.element && fact.at.from.line == 0) {
        if (fact.attribute) {
            const xmlAttr *attribute = xmlHasProp(fact.element, reinterpret_cast<const xmlChar *>(fact.attribute));
            if (attribute)
                fact.at = placeOf(attribute, PlaceRole::Attribute);
        }
        if (fact.at.from.line == 0)
            fact.at = placeOf(fact.element, PlaceRole::StartTag);
        // An element the parser did not see in the document itself (copied from an entity's
        // text): its line alone.
        if (fact.at.from.line == 0)
            fact.at.from.line = fact.at.to.line = xmlGetLineNo(fact.element);
    }
    if (!fact.slot)
        fact.slot = within;
    if (fact.other && fact.otherAt.from.line == 0)
        fact.otherAt = placeOf(fact.other, PlaceRole::StartTag);
    options.observer->problem(fact);
}

// Tells up to two facts for one text: its length or line feed, then a character that cannot be
// converted. A text that is both too long and broken by a line feed is told as too long, since
// status holds the check that failed first.
void telling::text(const LoadContext &load, const xmlNode *element, const char *text, std::size_t fieldSize,
                   std::uint32_t status) {
    if (status == EVTCUS_OK)
        return;
    ProblemFact fact = factAt(ProblemKind::TextEmpty, element);
    if (!text) {
        load.tell(fact);
        return;
    }
    const std::string_view t(text);
    fact.value = t;
    // One byte of the field is the terminator's: a field of 64 bytes takes 63.
    fact.limit = static_cast<std::uint32_t>(fieldSize - 1);
    if (status == EVTCUS_ERR_TOO_LONG) {
        fact.kind = ProblemKind::TextTooLong;
        load.tell(fact);
    } else if (status == EVTCUS_ERR_LINE_BREAK) {
        fact.kind = ProblemKind::TextLineBreak;
        fact.character = kLineFeed;
        fact.at = load.placeOf(element, PlaceRole::LineFeed);
        load.tell(fact);
    }
    // Runs whatever the status was. For a text refused only in the conversion this is the one fact
    // that says why.
    if (const std::uint32_t outside = firstOutsideLatin1(t)) {
        fact.kind = ProblemKind::TextNotLatin1;
        fact.character = outside;
        fact.at = load.placeOf(element, PlaceRole::OutsideLatin1);
        load.tell(fact);
    }
}

// A null keyword is told as missing, without value or advice; there is nothing to compare with the
// vocabulary.
void telling::keyword(const LoadContext &load, const xmlNode *element, const char *attribute, const char *keyword,
                      Vocabulary vocabulary) {
    ProblemFact fact = factAt(keyword ? ProblemKind::KeywordUnknown : ProblemKind::KeywordMissing, element);
    fact.attribute = attribute;
    fact.vocabulary = vocabulary;
    if (keyword) {
        fact.value = std::string_view(keyword);
        const KeywordAdvice advice = keywordAdvice(vocabulary, keyword);
        fact.keywordSlip = advice.slip;
        fact.keywordNumber = advice.number;
        fact.nearest = advice.keywords;
    }
    load.tell(fact);
}

void telling::stored(const LoadContext &load, Slot slot, const xmlNode *element) {
    // A reference into the report, so the assignment at the end records this element for the next
    // call. If three elements fill one slot, the second is told against the first and the third
    // against the second. Unknown class keywords share slot 0 and are told in the same way.
    const xmlNode *&by = load.report->storedBy(slot);
    if (by && slot.kind != SlotKind::Event) {
        ProblemFact fact = factAt(ProblemKind::TextReplaced, element);
        fact.other = by;
        fact.slot = slot;
        load.tell(fact);
    }
    by = element;
}

// The callback captures nothing and gets its context through a pointer, so Visit carries the load
// and the kind to it. Needs a report, which tellDuplicates has tested for.
void telling::duplicates(const LoadContext &load, SlotKind kind) {
    struct Visit {
        const LoadContext &load;
        SlotKind kind;
    } visit{load, kind};
    forEachDuplicate(
        *load.table, kind,
        [](void *ctx, Slot first, Slot second) {
            const Visit &v = *static_cast<Visit *>(ctx);
            ReportState &report = *v.load.report;
            const xmlNode *earlier = report.storedBy(first);
            const xmlNode *later = report.storedBy(second);
            if (!earlier || !later)
                return; // a text the caller's table held: no element to show
            if (v.kind != SlotKind::Event) {
                auto &told = report.toldPairs[static_cast<std::size_t>(v.kind)];
                // Gives each pair its own bit as long as second.index is below EVTCUS_NUM_CLASSES,
                // for severities and locations too. Were that 100, slots 2 and 5 would give 205.
                // The bits stay in the report, so a later call does not tell the pair again.
                const std::size_t pair = first.index * EVTCUS_NUM_CLASSES + second.index;
                if (told.test(pair))
                    return;
                told.set(pair);
            }
            ProblemFact fact = factAt(duplicateKind(v.kind), later);
            fact.other = earlier;
            fact.slot = second;
            fact.otherSlot = first;
            // These three own the strings the fact is filled from and have to live until tell
            // returns. The casts are there for the helpers' parameter types; the tree is only
            // read.
            const XmlText text = elementText(later->doc, const_cast<xmlNode *>(later));
            const XmlText laterCode = attributeText(const_cast<xmlNode *>(later), kEventCode.attribute);
            const XmlText earlierCode = attributeText(const_cast<xmlNode *>(earlier), kEventCode.attribute);
            if (v.kind == SlotKind::Event) {
                const EvtCusEntry &entry = v.load.table->evt[second.index];
                fact.number = entry.code;
                fact.value = std::string_view(getEvtClassName(entry.classId));
                // The codes as their authors wrote them, since equal numbers can be spelt
                // differently, such as 0x10 and 16.
                fact.written = laterCode.get() ? laterCode.get() : "";
                fact.otherWritten = earlierCode.get() ? earlierCode.get() : "";
            } else if (text.get()) {
                fact.value = std::string_view(text.get());
            }
            v.load.tell(fact);
        },
        &visit);
}

} // namespace qvparse
