// The guarded table check: which bytes a document may change, and which did.
// Reads the document with libxml2 on its own; never trusts the loader's view of it.
#include "support/guard.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "load/expansion.h"
#include "load/values.h"
#include "support/loading.h"
#include "support/xml_doc.h"
#include "vocab/vocab.h"

namespace qvtest {

namespace {

// Keep bytes must still equal the guard after the load. Change bytes may hold anything. Text bytes
// may change as well, but the changed part has to end in a terminator, which strayWrites checks in
// a second pass.
enum class May : std::uint8_t { Keep, Change, Text };

// The oracle's view of one load: what each byte may do.
class Permissions {
  public:
    // Everything starts as Keep, so a field that no rule below mentions is checked strictly.
    Permissions() : may_(sizeof(EvtCusTable), May::Keep) {}

    // Taking the array by reference gives N as the full size of the field; a plain pointer would
    // not compile here.
    template <std::size_t N>
    void text(const char (&field)[N]) {
        // The region is kept for the terminator check, while the mark exempts its bytes from the
        // plain comparison. A slot named twice in the document is recorded twice.
        texts_.push_back({offsetIn(field), N});
        mark(field, N, May::Text);
    }
    template <class T>
    void value(const T &field) {
        mark(&field, sizeof field, May::Change);
    }

    // Not range checked: offset must be below sizeof(EvtCusTable).
    May at(std::size_t offset) const { return may_[offset]; }
    struct Region {
        std::size_t begin, size;
    };
    const std::vector<Region> &texts() const { return texts_; }

    // The table the offsets are taken from; never read or written.
    const EvtCusTable &shape() const { return *shape_; }

  private:
    // Works only for fields reached through shape(). The distance from the start of that table is
    // the same in any other table, so it can be applied to the loaded one.
    std::size_t offsetIn(const void *field) const {
        return static_cast<std::size_t>(static_cast<const char *>(field) - reinterpret_cast<const char *>(shape_));
    }
    void mark(const void *field, std::size_t size, May how) {
        const std::size_t begin = offsetIn(field);
        for (std::size_t i = begin; i < begin + size; ++i)
            may_[i] = how;
    }

    std::vector<May> may_;
    std::vector<Region> texts_;
    // Only its fields' addresses are used, to compute offsets by member access.
    static const EvtCusTable shapeTable;
    // All instances point at the one static table, so the pointer stays valid when a Permissions
    // is returned or copied.
    const EvtCusTable *shape_ = &shapeTable;
};

const EvtCusTable Permissions::shapeTable{};

// Holds a string that libxml2 allocated. The pointer from get() is valid only while the object
// lives; in prop(node, "id").get() used as an argument, the temporary lasts until the call has
// finished.
struct Owned {
    qvparse::OwnedXmlString text;
    const char *get() const { return reinterpret_cast<const char *>(text.get()); }
};

// Gives null for a missing attribute, which differs from an empty one; callers hand that null on
// or test for it.
Owned prop(xmlNodePtr node, const char *name) {
    return {qvparse::OwnedXmlString(xmlGetProp(node, reinterpret_cast<const xmlChar *>(name)))};
}
// The 1 asks libxml2 to put the content of entity references in place of the references. An
// element without children gives null.
Owned textOf(xmlDocPtr doc, xmlNodePtr node) {
    return {qvparse::OwnedXmlString(xmlNodeListGetString(doc, node->children, 1))};
}

// The type is tested first so that text and comment nodes between the elements are passed over.
// Namespaces are not looked at.
bool named(xmlNodePtr node, const char *name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// What one event element may write: index is its position among the event elements of its section,
// and thus its entry in evt. The class id is allowed before the code is examined, so an event with
// code='300' permits its classId and nothing more.
void eventMay(xmlDocPtr doc, xmlNodePtr event, std::size_t index, Permissions &p) {
    const EvtCusEntry &e = p.shape().evt[index];
    p.value(e.classId);
    std::uint16_t classId = 0;
    qvparse::getEvtClassId(prop(event, "class").get(), &classId);
    std::uint32_t code = 0;
    const Owned codeText = prop(event, "code");
    // Codes 0 to 254 go on. A missing code, one that is no number, or 255 and above permits no
    // further field.
    if (!codeText.get() || qvparse::parseNumStr(codeText.get(), &code) != 0 || code >= 255)
        return;
    p.value(e.code);
    // Only the evtId of the single cell picked by class and code may change; its useCount and
    // reserved bytes stay under guard.
    p.value(p.shape().evtMap[classId][code].evtId);
    // Children count in any order and number, and a name not listed permits nothing, so a loader
    // that stored such an element would be caught.
    for (xmlNodePtr child = event->children; child; child = child->next) {
        if (named(child, "name"))
            p.text(e.name);
        else if (named(child, "description"))
            p.text(e.description);
        else if (named(child, "cause"))
            p.text(e.cause);
        else if (named(child, "action"))
            p.text(e.action);
        else if (named(child, "severity"))
            p.value(e.severity);
        else if (named(child, "id"))
            p.value(e.evtId);
        else if (named(child, "log")) {
            // Stays 0 unless the text names a location, and 0 permits no flag. Each log child
            // opens just the one flag byte of its location.
            std::uint8_t location = 0;
            qvparse::getEvtLogLocationId(textOf(doc, child).get(), &location);
            if (location > 0 && location < EVTCUS_NUM_LOG_LOCATIONS)
                p.value(e.logFlag[location]);
        }
    }
}

// Maps a child of the root to the fields it may fill. Text nodes and elements of other names match
// no branch and permit nothing.
void sectionMay(xmlDocPtr doc, xmlNodePtr section, Permissions &p) {
    const EvtCusTable &t = p.shape();
    if (named(section, "language")) {
        p.text(t.language);
    } else if (named(section, "severities")) {
        for (xmlNodePtr child = section->children; child; child = child->next) {
            if (!named(child, "severity"))
                continue;
            std::uint8_t slot = 0;
            getEvtInternalSeverityId(prop(child, "level").get(), &slot);
            // An unknown or missing level means slot 0, which is a real slot here. The remainder
            // keeps the index inside the array whatever number the lookup gives.
            p.text(t.severityName[slot % EVTCUS_NUM_SEVERITIES]);
        }
    } else if (named(section, "logLocations")) {
        for (xmlNodePtr child = section->children; child; child = child->next) {
            if (!named(child, "log"))
                continue;
            std::uint8_t slot = 0;
            qvparse::getEvtLogLocationId(prop(child, "location").get(), &slot);
            // Unlike the other two lists, slot 0 is not opened: a log with an unknown location
            // must leave all the names untouched.
            if (slot > 0 && slot < EVTCUS_NUM_LOG_LOCATIONS)
                p.text(t.logLocationName[slot]);
        }
    } else if (named(section, "classes")) {
        for (xmlNodePtr child = section->children; child; child = child->next) {
            if (!named(child, "class"))
                continue;
            std::uint16_t slot = 0;
            qvparse::getEvtClassId(prop(child, "id").get(), &slot);
            p.text(t.className[slot % EVTCUS_NUM_CLASSES]);
        }
    } else if (named(section, "events")) {
        // Permitted as soon as an events section exists, even one without events.
        p.value(t.numEvt);
        std::size_t index = 0;
        // The limit keeps evt[index] inside the array, and events beyond it permit nothing. The
        // index starts at 0 for each section, so two events sections open the same entries.
        for (xmlNodePtr child = section->children; child && index < EVTCUS_MAX_EVENTS; child = child->next)
            if (named(child, "event"))
                eventMay(doc, child, index++, p);
    }
}

// Builds the permissions from the document alone. The message field is always open, so a document
// that cannot be parsed still permits that much and nothing else.
Permissions permissionsFor(const std::filesystem::path &document) {
    Permissions p;
    p.text(p.shape().errMsg);
    const DocPtr doc = parseFile(document);
    // Entity references replaced as the loader replaces them. A document whose references
    // the loader refuses supplies nothing (it is refused unread).
    qvparse::Diag refusal;
    // Has to come before the walk, as it changes the tree in place: sections, attributes and texts
    // can come out of an entity. A null document is not passed on.
    const bool accepted = doc && qvparse::replaceEntityReferences(doc.get(), refusal) == EVTCUS_OK;
    const xmlNodePtr root = accepted ? xmlDocGetRootElement(doc.get()) : nullptr;
    for (xmlNodePtr section = root ? root->children : nullptr; section; section = section->next)
        sectionMay(doc.get(), section, p);
    return p;
}

const unsigned char *bytesOf(const EvtCusTable &t) { return reinterpret_cast<const unsigned char *>(&t); }

} // namespace

namespace {

// Depends on the offset alone, so the expected byte can be worked out again at any time. The
// shifts and multiplications spread the offset over the whole number, so the four bits kept at the
// end vary between neighbouring bytes and slots.
std::uint8_t mixedGuardByte(std::size_t offset) {
    std::uint64_t x = offset + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // 0xA0 to 0xAF: never a terminator, never a line feed, and every 16-bit number made
    // of them (a class id, a code, numEvt) lies far outside its valid range.
    return static_cast<std::uint8_t>(0xA0 | (x & 0x0F));
}

// Computed once: the fuzzers refill a table for every input.
const std::vector<std::uint8_t> &guardImage() {
    // A local static is initialised once even with several threads, and the image is only read
    // afterwards.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(sizeof(EvtCusTable));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = mixedGuardByte(i);
        return bytes;
    }();
    return image;
}

} // namespace

std::uint8_t guardByte(std::size_t offset) { return guardImage()[offset]; }

// Copies over the whole object, including any padding, so table must point to storage of the full
// size.
void fillGuard(EvtCusTable *table) { std::memcpy(table, guardImage().data(), sizeof *table); }

// Tries the fields one after another and takes whatever is left for evtMap, so the offset must lie
// inside the table.
std::string fieldAt(std::size_t offset) {
    const auto in = [&](std::size_t begin, std::size_t size) { return offset >= begin && offset < begin + size; };
    const auto at = [](std::size_t i) { return "[" + std::to_string(i) + "]"; };
    // Splits an offset into slot and byte. With slots of 64 bytes, 130 bytes into className gives
    // 130 / 64 = 2 and 130 % 64 = 2, so "className[2][2]".
    const auto slot = [&](const char *name, std::size_t begin, std::size_t size) {
        return name + at((offset - begin) / size) + at((offset - begin) % size);
    };
    if (in(offsetof(EvtCusTable, language), EVTCUS_LANGUAGE_SIZE))
        return "language" + at(offset);
    if (in(offsetof(EvtCusTable, numEvt), 2))
        return "numEvt";
    if (in(offsetof(EvtCusTable, reserved), 6))
        return "reserved" + at(offset - offsetof(EvtCusTable, reserved));
    if (in(offsetof(EvtCusTable, errMsg), EVTCUS_ERRMSG_SIZE))
        return "errMsg" + at(offset - offsetof(EvtCusTable, errMsg));
    if (in(offsetof(EvtCusTable, className), sizeof(EvtCusTable::className)))
        return slot("className", offsetof(EvtCusTable, className), EVTCUS_CLASS_NAME_SIZE);
    if (in(offsetof(EvtCusTable, severityName), sizeof(EvtCusTable::severityName)))
        return slot("severityName", offsetof(EvtCusTable, severityName), EVTCUS_SEVERITY_NAME_SIZE);
    if (in(offsetof(EvtCusTable, logLocationName), sizeof(EvtCusTable::logLocationName)))
        return slot("logLocationName", offsetof(EvtCusTable, logLocationName), EVTCUS_LOG_LOCATION_SIZE);
    if (in(offsetof(EvtCusTable, evt), sizeof(EvtCusTable::evt))) {
        const std::size_t r = offset - offsetof(EvtCusTable, evt);
        // k is the entry and o the offset within it, which the list below turns into a field name.
        const std::size_t k = r / sizeof(EvtCusEntry), o = r % sizeof(EvtCusEntry);
        struct Field {
            const char *name;
            std::size_t begin, size;
        };
        static const Field fields[] = {
            {"name", offsetof(EvtCusEntry, name), EVTCUS_EVT_NAME_SIZE},
            {"description", offsetof(EvtCusEntry, description), EVTCUS_EVT_TEXT_SIZE},
            {"cause", offsetof(EvtCusEntry, cause), EVTCUS_EVT_TEXT_SIZE},
            {"action", offsetof(EvtCusEntry, action), EVTCUS_EVT_TEXT_SIZE},
            {"evtId", offsetof(EvtCusEntry, evtId), 4},
            {"code", offsetof(EvtCusEntry, code), 2},
            {"classId", offsetof(EvtCusEntry, classId), 2},
            {"logFlag", offsetof(EvtCusEntry, logFlag), EVTCUS_NUM_LOG_LOCATIONS},
            {"severity", offsetof(EvtCusEntry, severity), 1},
            {"reserved", offsetof(EvtCusEntry, reserved), 5},
        };
        // The last index is a byte within the field, for numbers too: "evt[3].code[1]" is the
        // second byte of that code.
        for (const Field &f : fields)
            if (o >= f.begin && o < f.begin + f.size)
                return "evt" + at(k) + "." + f.name + at(o - f.begin);
    }
    const std::size_t r = offset - offsetof(EvtCusTable, evtMap);
    // Cells lie class by class with EVTCUS_NUM_CODES in a row, so the quotient below is the class
    // and the remainder the code.
    const std::size_t cell = r / sizeof(EvtMapCell), o = r % sizeof(EvtMapCell);
    const char *part = o < 4 ? "evtId" : o == 4 ? "useCount" : "reserved";
    return "evtMap" + at(cell / EVTCUS_NUM_CODES) + at(cell % EVTCUS_NUM_CODES) + "." + part;
}

// Two passes: first the bytes that had to stay, then the ends of the texts. A write that happens
// to store the guard byte itself cannot be noticed.
std::string strayWrites(const EvtCusTable &after, const std::filesystem::path &document) {
    const Permissions p = permissionsFor(document);
    const unsigned char *bytes = bytesOf(after);
    std::string report;
    int reported = 0;
    const auto stray = [&](std::size_t offset, const char *why) {
        // Lists the first eight and goes on counting across both passes. With 11 findings, eight
        // lines appear and the end reads "... 3 more".
        if (reported++ < 8)
            report += fieldAt(offset) + ": " + why + "\n";
    };
    const std::uint8_t *guard = guardImage().data();
    // Word by word first: nearly all of the table is unchanged, and the fuzzers run this
    // for every input.
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    // The loop below steps in whole words; with a remainder, its last copy would run past the end
    // of the table.
    static_assert(sizeof after % kWord == 0);
    for (std::size_t w = 0; w < sizeof after; w += kWord) {
        std::uint64_t have, want;
        // Copying into locals avoids reading the table through a pointer to another type, which
        // aliasing rules forbid.
        std::memcpy(&have, bytes + w, kWord);
        std::memcpy(&want, guard + w, kWord);
        if (have == want)
            continue;
        // A differing word may mix permitted and guarded bytes, so each of its bytes is judged by
        // itself.
        for (std::size_t i = w; i < w + kWord; ++i)
            if (p.at(i) == May::Keep && bytes[i] != guard[i])
                stray(i, "changed");
    }
    for (const auto &r : p.texts()) {
        std::size_t end = r.begin + r.size;
        // Walks back over bytes that still hold the guard. With "Akku" stored, bytes 0 to 4
        // differ, so end stops at 5 and byte 4 must be the terminator. As no guard byte is 0, a
        // written terminator always ends this walk. A slot padded with zeros to its end passes as
        // well.
        while (end > r.begin && bytes[end - 1] == guard[end - 1])
            --end;
        // Permitted but never written, for instance because the load stopped before this section.
        if (end == r.begin)
            continue; // untouched
        if (bytes[end - 1] != '\0')
            stray(end - 1, "text changed but not terminated before the guard resumes");
    }
    if (reported > 8)
        report += "... " + std::to_string(reported - 8) + " more\n";
    return report;
}

// The status map is expanded into one case label per entry, so a status added there is known here
// without a change. Other values drop out of the switch to the final return.
bool isKnownStatus(std::uint32_t status) {
#define QVTEST_STATUS_CASE(name, value, meaning) \
    case value:                                  \
        return true;
    switch (status) { EVTCUS_STATUS_MAP(QVTEST_STATUS_CASE) }
#undef QVTEST_STATUS_CASE
    return false;
}

GuardedLoad loadGuarded(const std::filesystem::path &document) {
    TablePtr table = makeTable();
    fillGuard(table.get());
    // The fill has to come first. The document is read again from disk after the load, so the file
    // must still be there and unchanged.
    const std::uint32_t status = load(table.get(), document);
    return {status, strayWrites(*table, document)};
}

} // namespace qvtest
