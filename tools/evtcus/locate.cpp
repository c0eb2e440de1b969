// Finds the elements behind a refusal: through the loader's observer, or, for the
// duplicate rules, by matching the table's duplicate against a fresh parse of the document.
#include "locate.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "load/values.h"
#include "text.h"
#include "vocab/vocab.h"

namespace evtcus {

namespace {

// The last argument has entity references replaced by their text. libxml2 returns null for an
// element without children, which becomes an empty string; its buffer is ours to free once copied.
std::string nodeText(const xmlNode *element) {
    xmlChar *text = xmlNodeListGetString(element->doc, element->children, 1);
    std::string result = text ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return result;
}

// A missing attribute and an empty one both give an empty string.
std::string attribute(const xmlNode *element, const char *name) {
    xmlChar *value = xmlGetProp(element, reinterpret_cast<const xmlChar *>(name));
    std::string result = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return result;
}

// The type is tested first because libxml2 names other nodes too: a text node is called "text", as
// an element could be.
bool named(const xmlNode *node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char *>(node->name);
}

// Rebuilt from the tree rather than cut from the source, so spacing and quotes are normalised:
// code = '5' is shown as code="5".
std::string startTag(const xmlNode *element) {
    std::string tag = "<" + std::string(reinterpret_cast<const char *>(element->name));
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        const std::string name = reinterpret_cast<const char *>(a->name);
        tag += " " + name + "=\"" + attribute(element, name.c_str()) + "\"";
    }
    return tag + ">";
}

// A parsed copy of the document for the lifetime of the object; null when it cannot be
// parsed (the load would then have failed before any duplicate rule ran).
class Document {
  public:
    // No encoding is passed, so libxml2 takes it from the document itself; NONET keeps it from
    // fetching anything over the network.
    explicit Document(const std::string &path) : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
    ~Document() { xmlFreeDoc(doc_); }
    // The object owns the tree, and a copy would free it twice.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    xmlDocPtr get() const { return doc_; }
    const xmlNode *root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

  private:
    xmlDocPtr doc_;
};

struct StringRule {
    std::uint32_t status;
    const char *section;
    const char *child;
    // Both ends are inclusive.
    std::size_t first, last; // the slots the rule compares
};

// Severities are compared from slot 0, the other two from slot 1, so a text in slot 0 of those
// never counts as a duplicate.
constexpr StringRule kStringRules[] = {
    {EVTCUS_ERR_DUP_SEVERITY, "severities", "severity", 0, EVTCUS_NUM_SEVERITIES - 1},
    {EVTCUS_ERR_DUP_LOCATION, "logLocations", "log", 1, EVTCUS_NUM_LOG_LOCATIONS - 1},
    {EVTCUS_ERR_DUP_CLASS, "classes", "class", 1, EVTCUS_NUM_CLASSES - 1},
};

// Rows and Size are deduced from the array, so one body serves all three tables. Returns the first
// non-empty text that a later slot repeats: with slots "", "a", "b", "a" and a range of 1 to 3, i
// = 1 meets j = 3 and gives "a". The result is UTF-8 because libxml2 hands out element text in
// UTF-8.
template <std::size_t Rows, std::size_t Size>
std::optional<std::string> duplicatedText(const char (&slots)[Rows][Size], const StringRule &rule) {
    for (std::size_t i = rule.first; i < rule.last; ++i) {
        const std::string_view a(slots[i], strnlen(slots[i], Size));
        // Unused slots are all alike and must not count as duplicates of one another.
        if (a.empty())
            continue;
        for (std::size_t j = i + 1; j <= rule.last; ++j)
            if (a == std::string_view(slots[j], strnlen(slots[j], Size)))
                return latin1ToUtf8(slots[i]);
    }
    return std::nullopt;
}

std::optional<std::string> duplicatedText(const EvtCusTable &table, const StringRule &rule) {
    switch (rule.status) {
    case EVTCUS_ERR_DUP_SEVERITY:
        return duplicatedText(table.severityName, rule);
    case EVTCUS_ERR_DUP_LOCATION:
        return duplicatedText(table.logLocationName, rule);
    default:
        return duplicatedText(table.className, rule);
    }
}

std::vector<ElementNote> locateDuplicateText(const std::string &document, const StringRule &rule,
                                             const EvtCusTable &table) {
    std::vector<ElementNote> found;
    const std::optional<std::string> text = duplicatedText(table, rule);
    const Document doc(document);
    // Without a repeated text or a readable document there is nothing to match.
    if (!text || !doc.root())
        return found;
    // Every section of that name is searched, and every element with the text is returned, the
    // first one included, so that all sides of the clash are shown.
    for (const xmlNode *section = doc.root()->children; section; section = section->next)
        if (named(section, rule.section))
            for (const xmlNode *child = section->children; child; child = child->next)
                if (named(child, rule.child) && nodeText(child) == *text)
                    found.push_back(describeElement(child, rule.status));
    return found;
}

// The events of the last events section are the table's events, in document order.
std::vector<ElementNote> locateDuplicateEvent(const std::string &document, const EvtCusTable &table) {
    std::vector<ElementNote> found;
    // Capped so that a larger count cannot lead the loops past the end of evt.
    const std::size_t count = table.numEvt < EVTCUS_MAX_EVENTS ? table.numEvt : EVTCUS_MAX_EVENTS;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pair;
    // Stops at the first event that repeats an earlier one. For (1,5), (2,7), (2,7), (1,5) that is
    // j = 2 with i = 1, so the pair is (2,7) and (1,5) is not looked for.
    for (std::size_t j = 1; j < count && !pair; ++j)
        for (std::size_t i = 0; i < j && !pair; ++i)
            if (table.evt[i].classId == table.evt[j].classId && table.evt[i].code == table.evt[j].code)
                pair = {table.evt[j].classId, table.evt[j].code};
    const Document doc(document);
    if (!pair || !doc.root())
        return found;
    const xmlNode *events = nullptr;
    // There is no break, so a later events section replaces an earlier one.
    for (const xmlNode *section = doc.root()->children; section; section = section->next)
        if (named(section, "events"))
            events = section;
    for (const xmlNode *event = events ? events->children : nullptr; event; event = event->next) {
        if (!named(event, "event"))
            continue;
        // The table keeps numbers, so the attributes are turned into numbers before comparing.
        // code stays 32 bits wide: 65541 does not pass for 5, as it would if cut to 16 bits.
        std::uint16_t classId = 0;
        qvparse::getEvtClassId(attribute(event, "class").c_str(), &classId);
        std::uint32_t code = 0;
        if (qvparse::parseNumStr(attribute(event, "code").c_str(), &code) == EVTCUS_OK && classId == pair->first &&
            code == pair->second)
            found.push_back(describeElement(event, EVTCUS_ERR_DUP_EVENT));
    }
    return found;
}

// Called by libxml2 during validation; sink is the vector that locateInvalid registers with it.
void collectInvalid(void *sink, xmlErrorPtr error) {
    auto &found = *static_cast<std::vector<ElementNote> *>(sink);
    const auto *node = static_cast<const xmlNode *>(error->node);
    // An error may carry no node, or one that is not an element; neither can be described here.
    if (!node || node->type != XML_ELEMENT_NODE)
        return;
    // One element can raise several errors, and the first is enough. Elements are told apart by
    // line and name, so two of the same name on one line share an entry.
    for (const ElementNote &seen : found)
        if (seen.line == xmlGetLineNo(node) && seen.element == reinterpret_cast<const char *>(node->name))
            return;
    found.push_back(describeElement(node, EVTCUS_ERR_INVALID));
}

} // namespace

ElementNote describeElement(const xmlNode *element, std::uint32_t status) {
    ElementNote note{xmlGetLineNo(element), reinterpret_cast<const char *>(element->name), startTag(element), status};
    // libxml2 gives -1 when it has no line; 0 stands for that in the note.
    if (note.line < 0)
        note.line = 0;
    // A severity element inside an event reads like <severity> in <event code="5">. The root's
    // parent is the document node, which named() rejects by its type.
    if (element->parent && named(element->parent, "event"))
        note.context += " in " + startTag(element->parent);
    return note;
}

void ElementRecorder::refused(const xmlNode *element, std::uint32_t status) {
    sink_.push_back(describeElement(element, status));
}

std::vector<ElementNote> locateDuplicates(const std::string &document, std::uint32_t status, const EvtCusTable &table) {
    // Events are matched by a pair of numbers and need their own search; the other rules differ
    // only in their row of kStringRules.
    if (status == EVTCUS_ERR_DUP_EVENT)
        return locateDuplicateEvent(document, table);
    for (const StringRule &rule : kStringRules)
        if (rule.status == status)
            return locateDuplicateText(document, rule, table);
    return {};
}

std::vector<ElementNote> locateInvalid(const std::string &document, const std::string &schema) {
    std::vector<ElementNote> found;
    xmlRelaxNGParserCtxtPtr parser = xmlRelaxNGNewParserCtxt(schema.c_str());
    if (!parser)
        return found;
    // The schema's own messages were reported by the load already.
    xmlRelaxNGSetParserStructuredErrors(
        parser, [](void *, xmlErrorPtr) {}, nullptr);
    xmlRelaxNGPtr grammar = xmlRelaxNGParse(parser);
    // The parsed grammar does not depend on its parser context, which can go at once, even when
    // parsing failed and grammar is null.
    xmlRelaxNGFreeParserCtxt(parser);
    const Document doc(document);
    // Needs both a grammar and a document; if either is missing, the list comes back empty.
    xmlRelaxNGValidCtxtPtr valid = grammar && doc.get() ? xmlRelaxNGNewValidCtxt(grammar) : nullptr;
    if (valid) {
        // Has to be set before validating. The findings arrive through this callback, which is why
        // the result of the validation is not looked at.
        xmlRelaxNGSetValidStructuredErrors(valid, collectInvalid, &found);
        xmlRelaxNGValidateDoc(valid, doc.get());
        xmlRelaxNGFreeValidCtxt(valid);
    }
    // Freed after the validation context, which refers to it.
    xmlRelaxNGFree(grammar);
    return found;
}

} // namespace evtcus
