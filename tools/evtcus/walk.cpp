// Walks a parsed document section by section and runs every value through the library's
// checks; only the document's shape is known here, never a rule of the loader.
#include "walk.h"

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "load/duplicates.h"
#include "load/values.h"
#include "xml/xml_text.h"
#include "qvparseXML.h"
#include "text.h"
#include "vocab/vocab.h"

namespace evtcus {

namespace {

using qvparse::Slot;
using qvparse::SlotKind;

// The type is checked first because text and comment nodes also sit among the children. libxml2
// keeps the prefix apart from the name, so a prefixed element matches by its local name.
bool named(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// Describes a section whose children each pair a keyword attribute with a display text.
struct TextSection {
    const char *section;
    const char *child;
    const char *attribute;
    Vocabulary vocabulary;
    SlotKind kind;
    const char *what; // the text, as a message names it
};

// Both the full walk and keywordFindings read this table. Its order is also the order in which the
// sections' duplicates are reported.
constexpr TextSection kTextSections[] = {
    {"severities", "severity", "level", Vocabulary::Severity, SlotKind::Severity, "the severity text"},
    {"logLocations", "log", "location", Vocabulary::LogLocation, SlotKind::LogLocation, "the log location text"},
    {"classes", "class", "id", Vocabulary::Class, SlotKind::Class, "the class text"},
};

struct EventText {
    const char *child;
    // Yields the entry's field together with its size, so the text check gets the limit from the
    // field itself. Lambdas without captures convert to this plain pointer.
    std::span<char> (*field)(EvtCusEntry &);
    const char *what;
};

constexpr EventText kEventTexts[] = {
    {"name", [](EvtCusEntry &e) { return std::span<char>(e.name); }, "the name"},
    {"description", [](EvtCusEntry &e) { return std::span<char>(e.description); }, "the description"},
    {"cause", [](EvtCusEntry &e) { return std::span<char>(e.cause); }, "the cause"},
    {"action", [](EvtCusEntry &e) { return std::span<char>(e.action); }, "the action"},
};

// The table's display-text field for a keyword, as the library's lookups number it.
std::optional<std::span<char>> textSlot(EvtCusTable &t, SlotKind kind, const char *keyword, std::uint16_t *index) {
    switch (kind) {
    case SlotKind::Severity: {
        std::uint8_t n = 0;
        getEvtInternalSeverityId(keyword, &n);
        *index = n;
        return t.severityName[n];
    }
    case SlotKind::Class: {
        std::uint16_t id = 0;
        qvparse::getEvtClassId(keyword, &id);
        // A number past the last class has no field. The caller's index is then left as it was.
        if (id >= EVTCUS_NUM_CLASSES)
            return std::nullopt;
        *index = id;
        return t.className[id];
    }
    case SlotKind::LogLocation: {
        std::uint8_t id = 0;
        qvparse::getEvtLogLocationId(keyword, &id);
        // Number 0 is refused along with those past the end, so row 0 never receives a text from
        // here.
        if (id == 0 || id >= EVTCUS_NUM_LOG_LOCATIONS)
            return std::nullopt;
        *index = id;
        return t.logLocationName[id];
    }
    // An event is found by its row, not by a keyword, so it has no display-text field.
    case SlotKind::Event:
        break;
    }
    return std::nullopt;
}

// Keyword problems are marked as the schema's to refuse and carry no slot, since no table row is
// tied to them.
void addKeyword(std::vector<Finding> &found, const xmlNode *node, std::optional<Explanation> e) {
    if (e)
        found.push_back({node, std::move(*e), true, std::nullopt});
}

// Checks values against a scratch table and remembers, row by row, which element filled each row.
// The duplicate search works on rows alone; the node arrays lead from a row back to its element.
// One Walker serves one run, because run gives its findings away.
class Walker {
  public:
    // make_unique zeroes the table, so rows no element fills stay empty. It lives on the heap
    // because it is far too large for a thread's stack to take lightly.
    explicit Walker(xmlDocPtr doc) : doc_(doc), scratch_(std::make_unique<EvtCusTable>()) {}

    std::vector<Finding> run() {
        const xmlNode *root = xmlDocGetRootElement(doc_);
        // A document without a root gives no findings. The root's own name is not checked.
        for (const xmlNode *node = root ? root->children : nullptr; node; node = node->next) {
            for (const TextSection &section : kTextSections)
                if (named(node, section.section))
                    walkTextSection(node, section);
            if (named(node, "events"))
                walkEvents(node);
        }
        // Duplicates can be looked for only once the whole document has been walked and the rows
        // are filled, so these findings follow the others.
        for (const TextSection &section : kTextSections)
            addDuplicates(section.kind);
        addDuplicates(SlotKind::Event);
        return std::move(findings_);
    }

  private:
    void addKeywords(const xmlNode *element) {
        for (Finding &f : keywordFindings(element))
            findings_.push_back(std::move(f));
    }

    // Lets callers hand over a check's result directly: an empty one adds nothing.
    void add(const xmlNode *node, std::optional<Explanation> e, bool schemaKind, std::optional<Slot> slot = {}) {
        if (e)
            findings_.push_back({node, std::move(*e), schemaKind, slot});
    }

    void walkTextSection(const xmlNode *section, const TextSection &kind) {
        for (const xmlNode *node = section->children; node; node = node->next) {
            if (!named(node, kind.child))
                continue;
            const qvparse::XmlText keyword = qvparse::attributeText(const_cast<xmlNode *>(node), kind.attribute);
            addKeywords(node);
            std::uint16_t index = 0;
            // The lookups take a missing keyword as an unknown one, as the loader's readers do.
            const auto field = textSlot(*scratch_, kind.kind, keyword.get(), &index);
            // With an unknown keyword there is no field, yet the text is still checked against a
            // buffer of the right size, so one element can report both a bad keyword and a text
            // that is too long.
            char unused[EVTCUS_CLASS_NAME_SIZE]; // the largest of the three fields
            const std::span<char> target = field ? *field : std::span<char>(unused, sizeFor(kind.kind));
            const qvparse::XmlText text = qvparse::elementText(doc_, const_cast<xmlNode *>(node));
            const std::vector<Explanation> problems = explainText(text.get(), target, kind.what);
            // Only a text without problems claims its row, and addPair passes over rows nobody
            // claimed. When a keyword is repeated, the last element with an accepted text owns the
            // row.
            if (field && problems.empty())
                placed(kind.kind, index) = node;
            for (const Explanation &e : problems)
                add(node, e, false, field ? std::optional<Slot>(Slot{kind.kind, index}) : std::nullopt);
        }
    }

    static std::size_t sizeFor(SlotKind kind) {
        switch (kind) {
        case SlotKind::Severity:
            return EVTCUS_SEVERITY_NAME_SIZE;
        case SlotKind::LogLocation:
            return EVTCUS_LOG_LOCATION_SIZE;
        default:
            return EVTCUS_CLASS_NAME_SIZE;
        }
    }

    void walkEvents(const xmlNode *section) {
        // Row numbers start again at 0, so the new events take over the old ones' places in
        // eventNodes_. Findings already made for the earlier section are kept.
        scratch_->numEvt = 0; // a later events section replaces the earlier one's events
        for (const xmlNode *node = section->children; node; node = node->next)
            if (named(node, "event"))
                walkEvent(node);
    }

    // An event gets a row only if its code is acceptable and there is room. Without one, its
    // children are still checked, against a local entry that is then dropped.
    void walkEvent(const xmlNode *event) {
        auto *e = const_cast<xmlNode *>(event);
        const qvparse::XmlText classText = qvparse::attributeText(e, "class");
        const qvparse::XmlText codeText = qvparse::attributeText(e, "code");
        addKeywords(event);
        const std::optional<Explanation> codeProblem = explainCode(codeText.get());
        add(event, codeProblem, true);

        EvtCusEntry unused{};
        EvtCusEntry *entry = &unused;
        std::optional<Slot> slot;
        // Reported once per document, at the first event that finds the table full. If the limit
        // were 2, the third event with a good code would be named as event 3; events with a bad
        // code are not counted.
        if (!codeProblem && scratch_->numEvt >= EVTCUS_MAX_EVENTS && !tooManyReported_) {
            tooManyReported_ = true;
            add(event,
                Explanation{EVTCUS_ERR_TOO_MANY,
                            concat({"event ", std::to_string(EVTCUS_MAX_EVENTS + 1), ": the agent takes at most ",
                                    std::to_string(EVTCUS_MAX_EVENTS), " events in the last events section"}),
                            Anchor::Element, "", false},
                false);
        } else if (!codeProblem && scratch_->numEvt < EVTCUS_MAX_EVENTS) {
            // The index is the count before the increment: the first event takes row 0 and leaves
            // the count at 1.
            const std::uint16_t index = scratch_->numEvt++;
            entry = &scratch_->evt[index];
            std::uint16_t classId = 0;
            qvparse::getEvtClassId(classText.get(), &classId);
            std::uint32_t code = 0;
            qvparse::parseNumStr(codeText.get(), &code);
            entry->classId = classId;
            // Narrowing is acceptable because explainCode has already passed this text.
            entry->code = static_cast<std::uint16_t>(code);
            eventNodes_[index] = event;
            slot = Slot{SlotKind::Event, index};
        }
        walkEventChildren(event, *entry, slot);
    }

    // Handles the texts and the ID. Severity and log children are left out because walkEvent has
    // already had them checked through keywordFindings.
    void walkEventChildren(const xmlNode *event, EvtCusEntry &entry, std::optional<Slot> slot) {
        for (const xmlNode *child = event->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const qvparse::XmlText text = qvparse::elementText(doc_, const_cast<xmlNode *>(child));
            for (const EventText &t : kEventTexts)
                if (named(child, t.child))
                    for (const Explanation &problem : explainText(text.get(), t.field(entry), t.what))
                        add(child, problem, false, slot);
            if (named(child, "id")) {
                const std::optional<Explanation> id = explainEventId(text.get());
                // The reference schema refuses a malformed ID before the loader sees it.
                add(child, id, id && !id->warning, slot);
            }
        }
    }

    // Returns a reference to the stored pointer, so the same call records an element and looks it
    // up again. The index must come from textSlot, walkEvent or the duplicate search, as it is not
    // checked here.
    const xmlNode *&placed(SlotKind kind, std::uint16_t index) {
        switch (kind) {
        case SlotKind::Severity:
            return severityNodes_[index];
        case SlotKind::LogLocation:
            return logNodes_[index];
        case SlotKind::Class:
            return classNodes_[index];
        case SlotKind::Event:
            break;
        }
        return eventNodes_[index];
    }

    void addDuplicates(SlotKind kind) {
        // The search takes a plain function and an untyped pointer, so this object travels as that
        // pointer and is cast back inside the lambda.
        qvparse::forEachDuplicate(
            *scratch_, kind,
            [](void *self, Slot first, Slot second) { static_cast<Walker *>(self)->addPair(first, second); }, this);
    }

    // Makes two findings from a pair, each naming the other's line, so that the problem shows at
    // both elements.
    void addPair(Slot first, Slot second) {
        const xmlNode *a = placed(first.kind, first.index);
        const xmlNode *b = placed(second.kind, second.index);
        if (!a || !b)
            return;
        add(b, duplicateOf(second, a), false, second);
        // back() is the finding just added: duplicateOf returns a full explanation, so add cannot
        // have skipped it.
        findings_.back().other = a;
        add(a, duplicateOf(first, b), false, first);
        findings_.back().other = b;
    }

    // The slot supplies the value quoted in the message; the other element supplies only the line.
    Explanation duplicateOf(Slot slot, const xmlNode *other) const {
        const std::string line = std::to_string(xmlGetLineNo(other));
        if (slot.kind == SlotKind::Event) {
            const EvtCusEntry &e = scratch_->evt[slot.index];
            return {EVTCUS_ERR_DUP_EVENT,
                    std::string("event class ") + qvparse::getEvtClassName(e.classId) + " code " +
                        std::to_string(e.code) + " is defined twice: also at line " + line,
                    Anchor::Element, "", false};
        }
        const std::string text(qvparse::slotText(*scratch_, slot));
        const std::uint32_t status = slot.kind == SlotKind::Severity      ? EVTCUS_ERR_DUP_SEVERITY
                                     : slot.kind == SlotKind::LogLocation ? EVTCUS_ERR_DUP_LOCATION
                                                                          : EVTCUS_ERR_DUP_CLASS;
        // The string is NUL-terminated, and the size passed includes that terminator: a text of 4
        // bytes is given as a field of 5.
        return {status, "the display text \"" + latin1ToUtf8(text.c_str(), text.size() + 1) + "\" is also given at line " + line +
                            "; the texts of one section must differ",
                Anchor::Element, "", false};
    }

    xmlDocPtr doc_;
    std::unique_ptr<EvtCusTable> scratch_;
    std::vector<Finding> findings_;
    // These arrays run parallel to the table's rows. A null entry means no element has claimed
    // that row.
    std::array<const xmlNode *, EVTCUS_NUM_SEVERITIES> severityNodes_{};
    std::array<const xmlNode *, EVTCUS_NUM_LOG_LOCATIONS> logNodes_{};
    std::array<const xmlNode *, EVTCUS_NUM_CLASSES> classNodes_{};
    std::array<const xmlNode *, EVTCUS_MAX_EVENTS> eventNodes_{};
    bool tooManyReported_ = false;
};

// A keyword is checked for every element a load stores, so one that is a single text
// node is read where it lies; anything else (an entity reference, say) is copied.
class Keyword {
  public:
    // Three cases: a lone text node is borrowed from the document, other content is copied with
    // its entities replaced, and no content at all leaves both pointers null.
    explicit Keyword(const xmlNode *children)
        : inPlace_(children && children->type == XML_TEXT_NODE && !children->next
                       ? reinterpret_cast<const char *>(children->content)
                       : nullptr),
          copy_(inPlace_ || !children ? nullptr : xmlNodeListGetString(children->doc, children, 1)) {}
    // The copy belongs to this object, and xmlFree accepts the null left when nothing was copied.
    // Text read in place still belongs to the document.
    ~Keyword() { xmlFree(copy_); }
    // A copied object would free the same string twice.
    Keyword(const Keyword &) = delete;
    Keyword &operator=(const Keyword &) = delete;

    const char *get() const { return inPlace_ ? inPlace_ : reinterpret_cast<const char *>(copy_); }

  private:
    const char *inPlace_;
    xmlChar *copy_;
};

// An attribute's keyword; none (nullptr) when the attribute is missing.
std::optional<Explanation> attributeKeyword(const xmlNode *element, const char *name, Vocabulary vocabulary) {
    const xmlAttr *attribute = xmlHasProp(element, reinterpret_cast<const xmlChar *>(name));
    // A missing attribute is passed as nullptr and an empty one as "", so the check can tell the
    // two apart.
    if (!attribute)
        return explainKeyword(vocabulary, nullptr, name, Anchor::Attribute);
    const Keyword value(attribute->children);
    return explainKeyword(vocabulary, value.get() ? value.get() : "", name, Anchor::Attribute);
}

} // namespace

// The findings point into the document's nodes, so doc must not be freed while they are in use.
std::vector<Finding> walkDocument(xmlDocPtr doc) { return Walker(doc).run(); }

// An event answers for its class and its severity and log children together; asking about one of
// those children by itself finds nothing.
std::vector<Finding> keywordFindings(const xmlNode *element) {
    std::vector<Finding> found;
    const xmlNode *parent = element->parent;
    if (named(element, "event")) {
        addKeyword(found, element, attributeKeyword(element, "class", Vocabulary::Class));
        for (const xmlNode *child = element->children; child; child = child->next) {
            const bool severity = named(child, "severity");
            if (!severity && !named(child, "log"))
                continue;
            const Keyword text(child->children);
            addKeyword(found, child,
                       explainKeyword(severity ? Vocabulary::Severity : Vocabulary::LogLocation, text.get(),
                                      severity ? "severity" : "log", Anchor::Element));
        }
        return found;
    }
    // The parent has to match too, because "log" names both a child of logLocations, with a
    // location attribute, and a child of an event, which holds its keyword as text.
    for (const TextSection &section : kTextSections)
        if (parent && named(parent, section.section) && named(element, section.child))
            addKeyword(found, element, attributeKeyword(element, section.attribute, section.vocabulary));
    return found;
}

} // namespace evtcus
