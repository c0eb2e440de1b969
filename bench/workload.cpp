// Generates the benchmark documents and runs the loader and its two floors over them.
// The floors make only the libxml2 calls they are named for; nothing here changes the library's state beyond a load.
#include "workload.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <string_view>

#include "support/loading.h"
#include "xml/owned.h"

namespace qvbench {

namespace fs = std::filesystem;

namespace {

// ---- Document generation -------------------------------------------------------------

constexpr std::array<std::string_view, 35> kClasses = {
    "backend_controller", "battery", "bbu", "blower", "clearbay", "controller", "cooling_device",
    "ddf", "disk_array", "frontend_controller", "fw_update", "initialization", "logical_drive",
    "lun_copy", "media_patrol", "oce", "os", "pdm", "physical_disk", "power_management", "psu",
    "raid_migration", "raidlevel_migration", "rebuild", "redundancy_check", "resource", "schedule",
    "sep", "smart", "sparecheck", "stripelevel_migration", "subsystem", "sync", "temperature", "ups",
};
// appendStrings pairs these with severityTexts by index, so both arrays must keep the same order
// and length.
constexpr std::array<std::string_view, 8> kSeverities = {"unknown", "other", "info",     "warning",
                                                         "minor",   "major", "critical", "fatal"};
// Paired by index with locationTexts. The odd length also matters to appendEvent, which steps
// through the array by two.
constexpr std::array<std::string_view, 5> kLocations = {"buzzer", "ram", "ddf", "nvram", "popup"};

// All plain ASCII, so a sentence needs converting only when a word from kLatin1Words gets into it.
constexpr std::array<std::string_view, 48> kWords = {
    "the",        "controller", "battery",  "array",     "disk",      "drive",    "was",      "has",
    "been",       "detected",   "reported", "failed",    "after",     "during",   "rebuild",  "check",
    "firmware",   "update",     "cache",    "module",    "voltage",   "fan",      "speed",    "below",
    "threshold",  "replace",    "restart",  "system",    "logical",   "physical", "media",    "error",
    "sector",     "spare",      "assigned", "power",     "supply",    "enclosure", "slot",    "cable",
    "connection", "lost",       "restored", "completed", "scheduled", "patrol",   "read",     "retry",
};
// One in eight texts carries one of these (UTF-8, all within ISO-8859-1).
constexpr std::array<std::string_view, 6> kLatin1Words = {"température", "über", "déjà", "Größe", "45 °C", "façade"};

// Seeded per event, so that every run of a build writes the same documents and a smaller
// document is the start of a larger one.
class Words {
  public:
    // The order of draws is part of the output: adding or moving a pick call changes the rest of
    // that event's text.
    explicit Words(std::uint32_t seed) : rng_(seed) {}

    // A sentence of minBytes to maxBytes bytes of UTF-8.
    std::string sentence(std::size_t minBytes, std::size_t maxBytes) {
        // The loop stops at the first word that reaches the target, so the text can overshoot it,
        // and even maxBytes; the trimming below handles that.
        const std::size_t target = pick(minBytes, maxBytes);
        const bool latin1 = pick(0, 7) == 0;
        std::string out;
        // The accented word goes in one of the first four places. SIZE_MAX is an index the loop
        // never reaches, which means no such word.
        std::size_t latin1At = latin1 ? pick(0, 3) : SIZE_MAX;
        for (std::size_t n = 0; out.size() < target; ++n) {
            const std::string_view w = n == latin1At ? kLatin1Words[pick(0, kLatin1Words.size() - 1)]
                                                     : kWords[pick(0, kWords.size() - 1)];
            if (!out.empty())
                out += ' ';
            out += w;
        }
        // Cutting at a byte count can split a two-byte character. The loop drops trailing
        // continuation bytes and the next step drops their lead byte. A complete accented
        // character that ends exactly at the limit goes too, so the text may end a little short
        // but is valid UTF-8.
        if (out.size() > maxBytes) {
            out.resize(maxBytes);
            // Never cut a UTF-8 sequence in half.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
                out.pop_back();
        }
        // The cut may fall just after a separator.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        // Callers ask for at least 30 bytes, so there is a first byte. The cast is needed because
        // toupper is undefined for negative char values.
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        return out;
    }

    // Both ends are included, which is why callers pass size() - 1 for an array index.
    std::size_t pick(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(rng_);
    }

  private:
    std::mt19937 rng_;
};

// Everything but the words, the severity and the number of logs follows from i. For i = 37 the
// class is index 2 (bbu), the code 1 is written in decimal, and the ID is 0x30001 in hexadecimal.
// The first log is ddf, and a second would be popup.
void appendEvent(std::string &out, int i) {
    Words words(static_cast<std::uint32_t>(1000 + i));
    const auto classIndex = static_cast<std::size_t>(i) % kClasses.size();
    // The code rises by one after each full round of the 35 classes. The table's limit of 800
    // events therefore needs codes only up to 22, well inside the valid range.
    const int code = i / static_cast<int>(kClasses.size()); // (class, code) pairs stay distinct
    char number[32];
    // Codes and IDs come both ways, as vendors write them.
    if (i % 2 == 0)
        std::snprintf(number, sizeof number, "0x%02X", code);
    else
        std::snprintf(number, sizeof number, "%d", code);
    out += "    <event class=\"";
    out += kClasses[classIndex];
    out += "\" code=\"";
    out += number;
    // 63 bytes and a terminator just fill the 64-byte name field. Conversion to ISO-8859-1 can
    // only shorten the text, so the UTF-8 limit is enough.
    out += "\">\n      <name>" + words.sentence(30, 63) + "</name>\n";
    out += "      <severity>";
    out += kSeverities[words.pick(0, kSeverities.size() - 1)];
    out += "</severity>\n";
    // The class takes the upper half and the code the lower, so IDs stay distinct while codes are
    // below 0x10000. Adding 1 keeps the first class's IDs away from zero.
    const unsigned id = 0x10000u * static_cast<unsigned>(classIndex + 1) + static_cast<unsigned>(code);
    if (i % 3 == 0)
        std::snprintf(number, sizeof number, "%u", id);
    else
        std::snprintf(number, sizeof number, "0x%X", id);
    out += "      <id>";
    out += number;
    out += "</id>\n";
    out += "      <description>" + words.sentence(30, 200) + "</description>\n";
    out += "      <cause>" + words.sentence(30, 200) + "</cause>\n";
    out += "      <action>" + words.sentence(30, 200) + "</action>\n";
    // One or two logs. Two steps around five locations never land on the same one, so an event
    // does not name a location twice.
    const std::size_t logs = 1 + words.pick(0, 1);
    for (std::size_t n = 0; n < logs; ++n) {
        out += "      <log>";
        out += kLocations[(static_cast<std::size_t>(i) + n * 2) % kLocations.size()];
        out += "</log>\n";
    }
    out += "    </event>\n";
}

// Display texts are distinct within a section, as the duplicate rules demand.
void appendStrings(std::string &out) {
    // Entry n is the text for kSeverities[n]. A repeated text here would make the loader refuse
    // the document.
    static constexpr std::array<std::string_view, 8> severityTexts = {
        "Not known", "Other", "Information", "Warning", "Minor fault", "Major fault", "Critical", "Fatal failure"};
    static constexpr std::array<std::string_view, 5> locationTexts = {"Audible alarm", "Memory log", "Disk metadata",
                                                                      "Non-volatile log", "Pop-up message"};
    out += "  <severities>\n";
    for (std::size_t n = 0; n < kSeverities.size(); ++n) {
        out += "    <severity level=\"";
        out += kSeverities[n];
        out += "\">";
        out += severityTexts[n];
        out += "</severity>\n";
    }
    out += "  </severities>\n  <logLocations>\n";
    for (std::size_t n = 0; n < kLocations.size(); ++n) {
        out += "    <log location=\"";
        out += kLocations[n];
        out += "\">";
        out += locationTexts[n];
        out += "</log>\n";
    }
    out += "  </logLocations>\n  <classes>\n";
    // The class keyword inside the text keeps these distinct. Every eighth one, five in all,
    // carries an accented letter, so class names also take the conversion path.
    for (std::size_t n = 0; n < kClasses.size(); ++n) {
        out += "    <class id=\"";
        out += kClasses[n];
        out += "\">Class ";
        out += kClasses[n];
        out += n % 8 == 0 ? " (Geräte)" : " events";
        out += "</class>\n";
    }
    out += "  </classes>\n";
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT; // as the loader parses

// ---- The reading floor's reads ------------------------------------------------------

bool named(xmlNodePtr node, const char *name) {
    // The type is tested first because text and comment nodes have names too. Namespaces are not
    // compared.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// An attribute value, fetched and freed.
int readAttribute(xmlNodePtr element, const char *name) {
    // xmlGetProp returns an allocated copy, or null when the attribute is absent; the owner frees
    // it on return. Results are 0 or -1 so that callers can combine them with a bitwise or, where
    // one failure makes the total -1.
    const qvparse::OwnedXmlString value(xmlGetProp(element, reinterpret_cast<const xmlChar *>(name)));
    return value ? 0 : -1;
}

// Walks the document as the loader walks it, handing every text it reads to onText in
// document order; displayText marks the texts the loader may convert to ISO-8859-1.
template <class OnText>
int walkDocument(xmlDocPtr doc, OnText &onText) {
    // Reads a section of keyword and text pairs. The bitwise or, unlike a logical one, evaluates
    // both sides, so a missing attribute does not skip the text and put the plan out of step.
    const auto strings = [&](xmlNodePtr section, const char *child, const char *keyword) {
        int rc = 0;
        for (xmlNodePtr node = section->children; node; node = node->next)
            if (named(node, child))
                rc |= readAttribute(node, keyword) | onText(doc, node, true);
        return rc;
    };
    // Children are taken in document order, whatever their names, because Replay matches texts to
    // the plan purely by position.
    const auto event = [&](xmlNodePtr element) {
        int rc = readAttribute(element, "class") | readAttribute(element, "code");
        for (xmlNodePtr child = element->children; child; child = child->next) {
            if (named(child, "name") || named(child, "description") || named(child, "cause") ||
                named(child, "action"))
                rc |= onText(doc, child, true);
            else if (named(child, "severity") || named(child, "id") || named(child, "log"))
                rc |= onText(doc, child, false);
        }
        return rc;
    };
    const xmlNodePtr root = xmlDocGetRootElement(doc);
    int rc = 0;
    // A document without a root gives an empty walk and returns 0. Elements with other names are
    // passed over.
    for (xmlNodePtr node = root ? root->children : nullptr; node; node = node->next) {
        if (named(node, "severities"))
            rc |= strings(node, "severity", "level");
        else if (named(node, "logLocations"))
            rc |= strings(node, "log", "location");
        else if (named(node, "classes"))
            rc |= strings(node, "class", "id");
        else if (named(node, "events")) {
            for (xmlNodePtr child = node->children; child; child = child->next)
                if (named(child, "event"))
                    rc |= event(child);
        } else if (named(node, "language"))
            rc |= onText(doc, node, false);
    }
    return rc;
}

// Records what the floor needs to know of each text without looking at it again.
struct Survey {
    // Refers to the caller's plan, which must outlive the walk and start empty.
    TextPlan &plan;
    int operator()(xmlDocPtr doc, xmlNodePtr element, bool displayText) {
        // Joins the element's text and CDATA children into one allocated string, with entities
        // replaced. An element without content gives null, which counts as a missing text.
        xmlChar *text = xmlNodeListGetString(doc, element->children, 1);
        if (!text)
            return -1;
        const std::size_t length = std::strlen(reinterpret_cast<const char *>(text));
        bool nonAscii = false;
        // In UTF-8 each byte of a non-ASCII character is 0x80 or above, so checking single bytes
        // is enough.
        for (std::size_t n = 0; n < length; ++n)
            nonAscii = nonAscii || text[n] >= 0x80;
        plan.texts.push_back({static_cast<int>(length), displayText && nonAscii});
        xmlFree(text);
        return 0;
    }
};

// Fetches each text, converts the ones the loader converts, frees it: nothing more.
struct Replay {
    const TextPlan &plan;
    // Index of the next planned text. It stays where it is when a read fails, so qvbench_readAll
    // can also tell from it that the walk fell short.
    std::size_t next = 0;
    int operator()(xmlDocPtr doc, xmlNodePtr element, bool) {
        xmlChar *text = xmlNodeListGetString(doc, element->children, 1);
        // A null text or one more text than planned means this is not the surveyed document.
        if (!text || next >= plan.texts.size())
            return -1;
        const TextPlan::Text &known = plan.texts[next++];
        if (known.convert) {
            // The size of the largest text field, which bounds what the conversion may write. The
            // converted bytes are dropped, as only the cost of the call matters.
            unsigned char latin1[EVTCUS_EVT_TEXT_SIZE];
            int outLen = sizeof latin1;
            // A copy, because UTF8Toisolat1 overwrites the length with the number of bytes it
            // consumed and the plan is used again on later runs.
            int inLen = known.length;
            UTF8Toisolat1(latin1, &outLen, text, &inLen);
        }
        xmlFree(text);
        return 0;
    }
};

} // namespace

// The fixed sections come before the events, so only the closing tags differ where a smaller
// document ends. Zero events gives an empty events section.
std::string makeDocument(int events) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<eventCustomization>\n  <language>en</language>\n";
    appendStrings(out);
    out += "  <events>\n";
    for (int i = 0; i < events; ++i)
        appendEvent(out, i);
    out += "  </events>\n</eventCustomization>\n";
    return out;
}

namespace {
// The schema of the live Workspace, which runLoader validates against.
std::string loaderSchemaFile;
} // namespace

// A requested folder is made absolute against the current directory; the default is fixed when the
// benchmark is built.
fs::path schemaFolder(const std::string &requested) {
    if (!requested.empty())
        return fs::absolute(requested);
    return fs::path(QVBENCH_SOURCE_DIR) / "schema";
}

// The schema is checked before any folder is made: the destructor does not run for a constructor
// that throws, so nothing would remove the folder.
Workspace::Workspace(const fs::path &schemaDir) {
    if (!fs::exists(schemaDir / "event_TALVO.rng"))
        throw std::runtime_error("no event_TALVO.rng in " + schemaDir.string());
    std::random_device seed;
    // create_directory returns false when the folder already exists, so a name in use is never
    // adopted and another one is tried.
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("qvbench-" + std::to_string(seed()));
        if (fs::create_directory(candidate))
            dir_ = candidate;
    }
    if (dir_.empty())
        throw std::runtime_error("cannot create a temporary folder");
    schemaPath_ = (schemaDir / "event_TALVO.rng").string();
    // One variable serves the whole process, so keep only one Workspace alive at a time: a second
    // would redirect the first one's loads, and destroying either clears the path.
    loaderSchemaFile = schemaPath_;
}

Workspace::~Workspace() {
    loaderSchemaFile.clear();
    // The overload with an error code is used because an exception must not leave a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

const std::string &Workspace::document(int events) {
    // The lookup inserts an empty path for a new count, which marks the document as not yet
    // written. References into a std::map survive later insertions, so a returned path stays valid
    // as long as the Workspace.
    std::string &path = documents_[events];
    if (path.empty()) {
        const fs::path p = dir_ / ("events-" + std::to_string(events) + ".xml");
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed out.
        std::ofstream(p, std::ios::binary) << makeDocument(events);
        path = p.string();
    }
    return path;
}

// Needs a live Workspace, whose constructor sets the schema path used here.
std::uint32_t runLoader(EvtCusTable *table, const char *document) {
    return qvtest::loadWithSchema(table, document, loaderSchemaFile.c_str());
}

extern "C" {

[[gnu::noinline]] xmlDocPtr qvbench_parse(const char *document) { return xmlReadFile(document, nullptr, kParseOptions); }

// The parser context is freed on return, while the compiled schema goes to the caller, who
// releases it with qvbench_releaseSchema.
[[gnu::noinline]] xmlRelaxNGPtr qvbench_compile(const char *schema) {
    const qvparse::OwnedRelaxNGParserCtxt parser(xmlRelaxNGNewParserCtxt(schema));
    return xmlRelaxNGParse(parser.get());
}

[[gnu::noinline]] int qvbench_validate(xmlRelaxNGPtr schema, xmlDocPtr doc) {
    const qvparse::OwnedRelaxNGValidCtxt valid(xmlRelaxNGNewValidCtxt(schema));
    return xmlRelaxNGValidateDoc(valid.get(), doc);
}

// Also drops libxml2's global datatype registry, so the next compile sets it up again and each run
// pays that cost. A null schema is accepted, which parseAndValidate relies on after a failed
// compile.
[[gnu::noinline]] void qvbench_releaseSchema(xmlRelaxNGPtr schema) {
    xmlRelaxNGFree(schema);
    xmlRelaxNGCleanupTypes();
}

// xmlCleanupParser releases global parser state, so no other thread may be using libxml2 at this
// point. A null document is accepted.
[[gnu::noinline]] void qvbench_releaseDocument(xmlDocPtr doc) {
    xmlFreeDoc(doc);
    xmlCleanupParser();
}

// The count check catches a document with fewer texts than planned, which the walk alone would
// report as success.
[[gnu::noinline]] int qvbench_readAll(xmlDocPtr doc, const TextPlan *plan) {
    Replay replay{*plan};
    const int rc = walkDocument(doc, replay);
    return rc == 0 && replay.next == plan->texts.size() ? 0 : -1;
}

} // extern "C"

namespace {

// Parse, compile, validate and release the schema; the document stays for the reads.
int parseAndValidate(const char *document, const char *schema, xmlDocPtr *doc) {
    *doc = qvbench_parse(document);
    // The caller gets a null document here and still passes it to qvbench_releaseDocument, so
    // every path ends with the same clean-up.
    if (!*doc)
        return -1;
    xmlRelaxNGPtr compiled = qvbench_compile(schema);
    const int result = compiled ? qvbench_validate(compiled, *doc) : -1;
    qvbench_releaseSchema(compiled);
    return result;
}

} // namespace

int runBareFloor(const char *document, const char *schema) {
    xmlDocPtr doc = nullptr;
    const int result = parseAndValidate(document, schema, &doc);
    qvbench_releaseDocument(doc);
    return result;
}

TextPlan surveyTexts(const char *document) {
    TextPlan plan;
    // Declared outside the block so that the result outlives the document, which must be freed
    // before xmlCleanupParser runs.
    int rc = 0;
    {
        const qvparse::OwnedDoc doc(xmlReadFile(document, nullptr, kParseOptions));
        if (!doc)
            throw std::runtime_error(std::string("cannot parse ") + document);
        Survey survey{plan};
        rc = walkDocument(doc.get(), survey);
    }
    xmlCleanupParser();
    // Checked only after the clean-up, so this exception leaves no parser state behind.
    if (rc != 0)
        throw std::runtime_error(std::string("a text the loader reads is missing in ") + document);
    return plan;
}

int runReadingFloor(const char *document, const char *schema, const TextPlan &plan) {
    xmlDocPtr doc = nullptr;
    int result = parseAndValidate(document, schema, &doc);
    // Texts are read only from a valid document; otherwise the validation result is returned as it
    // is.
    if (result == 0 && qvbench_readAll(doc, &plan) != 0)
        result = -1;
    qvbench_releaseDocument(doc);
    return result;
}

// Arguments that match neither prefix are ignored, and a repeated option takes its last value.
CompareOptions compareOptions(int argc, char **argv) {
    constexpr std::string_view kSchemaDir = "--schema-dir=";
    constexpr std::string_view kRuns = "--runs=";
    CompareOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // For --runs, atoi gives 0 for text that is not a number, and the lower bound turns that
        // into one run. medianSeconds needs at least one, since it indexes its list of timings.
        if (arg.starts_with(kSchemaDir))
            options.schemaDir = arg.substr(kSchemaDir.size());
        else if (arg.starts_with(kRuns))
            options.runs = std::max(1, std::atoi(argv[i] + kRuns.size()));
    }
    return options;
}

} // namespace qvbench
