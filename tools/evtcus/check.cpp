// Loads a document through the loader with an observer, then, when the load refused it or
// warned, explains every problem: the loader's provenance marks the deciding ones.
#include "check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>

#include "load/expansion.h"
#include "load/options.h"
#include "xml/xml_text.h"
#include "schema_errors.h"
#include "source_text.h"
#include "text.h"
#include "walk.h"

namespace evtcus {

namespace {

using qvparse::Slot;
using qvparse::SlotKind;

// ---- what the load itself tells ---------------------------------------------------------

struct Refusal {
    long line;
    std::string element;
    std::uint32_t status; // 0 for a warning
};

struct Collision {
    Slot first, second;
    std::uint32_t status;
};

// A finding whose element is gone: its line and name are what place it.
struct Placed {
    long line;
    std::string element;
    Explanation explanation;
    bool schemaKind;
    std::optional<Slot> slot;
    long otherLine = 0; // the other element of a duplicate
    std::string otherElement;
};

Placed placed(const Finding &f) {
    Placed p{xmlGetLineNo(f.node), reinterpret_cast<const char *>(f.node->name), f.explanation, f.schemaKind, f.slot, 0, {}};
    if (f.other) {
        p.otherLine = xmlGetLineNo(f.other);
        p.otherElement = reinterpret_cast<const char *>(f.other->name);
    }
    return p;
}

// Keeps only lines, names and the cheap keyword findings of each stored element: the
// load's elements die with its document. An accepted document is explained from these.
class Recorder : public qvparse::LoadObserver {
    template <class Self>
    static decltype(auto) lineAt(Self &self, Slot slot) {
        switch (slot.kind) {
        case SlotKind::Severity:
            return self.severities_.at(slot.index);
        case SlotKind::LogLocation:
            return self.logLocations_.at(slot.index);
        case SlotKind::Class:
            return self.classes_.at(slot.index);
        case SlotKind::Event:
            break;
        }
        return self.events_.at(slot.index);
    }


  public:
    explicit Recorder(const EvtCusTable &table) : table_(table) {}

    void stored(Slot slot, const xmlNode *element) override {
        long &line = lineAt(*this, slot);
        const bool firstTime = line == 0;
        line = xmlGetLineNo(element);
        if (firstTime && keywordsFound(slot, element))
            return;
        for (const Finding &f : keywordFindings(element))
            noted.push_back(placed(f));
    }
    void refused(const xmlNode *element, std::uint32_t status) override {
        refusals.push_back({xmlGetLineNo(element), reinterpret_cast<const char *>(element->name), status});
        // A warning lets the load go on, so it is explained now, while its element lives.
        if (status == EVTCUS_OK && element->doc)
            if (const auto e = explainEventId(qvparse::elementText(element->doc, const_cast<xmlNode *>(element)).get()))
                noted.push_back({xmlGetLineNo(element), reinterpret_cast<const char *>(element->name), *e, false, {}, 0, {}});
    }
    void collided(Slot first, Slot second, std::uint32_t status) override {
        collisions.push_back({first, second, status});
    }

    // The line of the element a slot was last stored from; 0 when none was.
    long lineOf(Slot slot) const { return lineAt(*this, slot); }

    std::vector<Refusal> refusals;
    std::vector<Collision> collisions;
    std::vector<Placed> noted;

  private:
    // Whether the load itself shows that it found every keyword of the element, so that
    // asking each keyword again (the cost of an accepted document) can be skipped. Read
    // from what the loader stored, and only for a slot this load stored once: a second
    // section writes over entries whose other fields the first one left.
    bool keywordsFound(Slot slot, const xmlNode *element) const {
        switch (slot.kind) {
        case SlotKind::Severity:
        case SlotKind::Class:
            return slot.index != 0; // slot 0 holds the unknown ones
        case SlotKind::LogLocation:
            return true; // an unknown location gets no slot
        case SlotKind::Event:
            break;
        }
        const EvtCusEntry &entry = table_.evt[slot.index];
        int severities = 0, logs = 0;
        for (const xmlNode *child = element->children; child; child = child->next) {
            severities += qvparse::isElement(const_cast<xmlNode *>(child), "severity");
            logs += qvparse::isElement(const_cast<xmlNode *>(child), "log");
        }
        int flags = 0;
        for (const std::uint8_t flag : entry.logFlag)
            flags += flag != 0;
        return entry.classId != 0 && severities <= 1 && (severities == 0 || entry.severity != 0) && logs == flags;
    }

    const EvtCusTable &table_;
    std::array<long, EVTCUS_NUM_SEVERITIES> severities_{};
    std::array<long, EVTCUS_NUM_LOG_LOCATIONS> logLocations_{};
    std::array<long, EVTCUS_NUM_CLASSES> classes_{};
    std::array<long, EVTCUS_MAX_EVENTS> events_{};
};

// ---- the checker's own reading of the document --------------------------------------------

struct ParseError {
    long line, column;
    std::string message;
};

void collectParseError(void *userData, xmlErrorPtr error) {
    auto *ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto &sink = *static_cast<std::vector<ParseError> *>(ctxt->_private);
    if (error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message ? error->message : "";
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    sink.push_back({error->line, error->int2, message});
}

// The document as libxml2 reads it for positions, with the errors that stop it, if any.
class ParsedDocument {
  public:
    explicit ParsedDocument(const std::string &path) {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt)
            return;
        ctxt->_private = &errors_;
        ctxt->sax->serror = collectParseError;
        // The loader's options, and lines beyond 65535 counted right.
        doc_ = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES);
        if (doc_ && !ctxt->wellFormed) {
            xmlFreeDoc(doc_);
            doc_ = nullptr;
        }
        xmlFreeParserCtxt(ctxt);
        // Read as the loader reads it: entity references replaced, or the reason they are not.
        qvparse::Diag unused;
        if (doc_)
            qvparse::replaceEntityReferences(doc_, unused, &entities_);
    }
    ~ParsedDocument() { xmlFreeDoc(doc_); }
    ParsedDocument(const ParsedDocument &) = delete;
    ParsedDocument &operator=(const ParsedDocument &) = delete;

    xmlDocPtr get() const { return doc_; }
    const std::vector<ParseError> &errors() const { return errors_; }
    const qvparse::EntityRefusal &entities() const { return entities_; }

  private:
    xmlDocPtr doc_ = nullptr;
    std::vector<ParseError> errors_;
    qvparse::EntityRefusal entities_;
};

// The loader's entity refusal in the author's terms.
std::string entityMessage(const qvparse::EntityRefusal &r) {
    const std::string name = r.name ? reinterpret_cast<const char *>(r.name) : "";
    switch (r.kind) {
    case qvparse::EntityRefusal::Kind::External:
        return concat({"the entity &", name, "; is declared SYSTEM or PUBLIC: the agent reads no external entity; "
                                              "declare its text in the document"});
    case qvparse::EntityRefusal::Kind::Undeclared:
        return concat({"the entity &", name, "; is not declared in the document"});
    case qvparse::EntityRefusal::Kind::TooLarge:
        return concat({"the entity references expand to more than ", std::to_string(qvparse::kMaxExpandedBytes),
                       " bytes or ", std::to_string(qvparse::kMaxEntityReferences), " references"});
    case qvparse::EntityRefusal::Kind::OutOfMemory:
    case qvparse::EntityRefusal::Kind::None:
        break;
    }
    return "the entity references cannot be replaced";
}

bool isWithin(const xmlNode *node, const xmlNode *ancestor) {
    for (const xmlNode *n = node ? node->parent : nullptr; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

std::string tag(const xmlNode *node) { return concat({"<", reinterpret_cast<const char *>(node->name), ">"}); }

// ---- putting the facts together ------------------------------------------------------------

class Explainer {
  public:
    Explainer(const std::string &path, const CheckResult &result, const Recorder &recorder)
        : path_(path), result_(result), recorder_(recorder), source_(SourceText::read(path)) {}

    std::vector<Problem> problems() {
        if (result_.status == EVTCUS_OK) {
            addFindings(recorder_.noted);
        } else {
            readAgain();
        }
        std::stable_sort(problems_.begin(), problems_.end(), [](const Problem &a, const Problem &b) {
            return std::tie(a.line, a.column) < std::tie(b.line, b.column);
        });
        markDeciding();
        return std::move(problems_);
    }

  private:
    // A refused document is read again: for its positions, and for every problem after
    // the one the load stopped at.
    void readAgain() {
        const ParsedDocument parsed(path_);
        if (!parsed.get()) {
            addParseErrors(parsed.errors());
            return;
        }
        if (parsed.entities().kind != qvparse::EntityRefusal::Kind::None) {
            addEntityRefusal(parsed.entities());
            return;
        }
        const std::vector<Finding> findings = walkDocument(parsed.get());
        std::vector<Placed> all;
        for (const Finding &f : findings)
            all.push_back(placed(f));
        addFindings(all);
        if (result_.status == EVTCUS_ERR_INVALID)
            addSchemaErrors(schemaErrors(result_.schema.path, parsed.get()), findings, parsed.get());
    }

    Problem problemAt(const xmlNode *node, Anchor anchor, const std::string &needle) const {
        return problemAt(xmlGetLineNo(node), reinterpret_cast<const char *>(node->name), anchor, needle);
    }

    Problem problemAt(long line, const std::string &element, Anchor anchor, const std::string &needle) const {
        Problem p;
        p.file = result_.file;
        p.element = element;
        p.line = line;
        const std::optional<std::size_t> start = source_.startTag(p.line, p.element);
        if (!start)
            return p;
        std::optional<std::size_t> at = start;
        if (anchor == Anchor::Attribute)
            at = source_.attribute(*start, needle);
        else if (anchor == Anchor::Character || anchor == Anchor::LineFeed)
            if (const auto content = source_.afterStartTag(*start))
                at = source_.find(*content, anchor == Anchor::LineFeed ? std::string_view("\n") : needle);
        const Place place = source_.placeOf(at ? *at : *start);
        p.line = place.line;
        p.column = place.column;
        return p;
    }

    void add(Problem p) {
        for (const Problem &seen : problems_)
            if (seen.line == p.line && seen.element == p.element && seen.status == p.status &&
                seen.message == p.message)
                return;
        problems_.push_back(std::move(p));
    }

    // At the reference itself: the first "&name;" from the start of its line on.
    void addEntityRefusal(const qvparse::EntityRefusal &r) {
        Problem p;
        p.file = result_.file;
        p.line = r.line;
        p.status = EVTCUS_ERR_XML;
        p.message = entityMessage(r);
        const std::string needle = concat({"&", r.name ? reinterpret_cast<const char *>(r.name) : "", ";"});
        if (const auto line = source_.lineStart(r.line))
            if (const auto at = source_.find(*line, needle)) {
                const Place place = source_.placeOf(*at);
                p.line = place.line;
                p.column = place.column;
            }
        p.deciding = result_.status == EVTCUS_ERR_XML;
        entityDecides_ = p.deciding;
        add(std::move(p));
    }

    void addParseErrors(const std::vector<ParseError> &errors) {
        for (const ParseError &e : errors) {
            Problem p;
            p.file = result_.file;
            p.line = e.line;
            p.column = e.column;
            p.status = EVTCUS_ERR_XML;
            p.message = concat({"the document is not well-formed XML: ", e.message});
            add(std::move(p));
        }
    }

    // A keyword or a code's form is the schema's to refuse: an error when it refused the
    // document, a warning when the schema in use let it through.
    void addFindings(const std::vector<Placed> &findings) {
        const bool schemaRefused = result_.status == EVTCUS_ERR_INVALID;
        for (const Placed &f : findings) {
            Problem p = problemAt(f.line, f.element, f.explanation.anchor, f.explanation.needle);
            p.message = f.explanation.message;
            p.status = f.explanation.status;
            p.slot = f.slot;
            p.value = f.explanation.value;
            p.limit = f.explanation.limit;
            if (f.schemaKind && schemaRefused)
                p.status = EVTCUS_ERR_INVALID;
            addFixAndRelated(p, f);
            if (f.explanation.warning || p.status == EVTCUS_OK) {
                p.level = Level::Warning;
                if (f.schemaKind)
                    p.message += "; the schema in use lets it through";
            }
            add(std::move(p));
        }
    }

    // The plain form of a typographic character, and the other element of a duplicate.
    void addFixAndRelated(Problem &p, const Placed &f) const {
        const std::string plain = f.explanation.anchor == Anchor::Character ? plainForm(f.explanation.needle) : "";
        if (!plain.empty() && p.column > 0) {
            p.end = {p.line, p.column + 1};
            p.fixes.push_back({concat({"write \"", plain, "\" for \"", f.explanation.needle, "\""}),
                               {p.line, p.column}, p.end, plain});
        }
        if (f.otherLine > 0) {
            const Problem other = problemAt(f.otherLine, f.otherElement, Anchor::Element, "");
            p.related.push_back({{other.line, other.column}, concat({"the other <", f.otherElement, ">"})});
        }
    }

    // libxml2 stops at the first wrong child of a list, so every element is measured
    // against the schema's names; libxml2's own message stays for what that leaves unexplained.
    void addSchemaErrors(const std::vector<SchemaError> &errors, const std::vector<Finding> &findings, xmlDocPtr doc) {
        const SchemaNames names(result_.schema.path);
        std::vector<const xmlNode *> explained;
        for (const Finding &f : findings)
            if (f.schemaKind)
                explained.push_back(f.node);
        forEachElement(xmlDocGetRootElement(doc), [&](const xmlNode *node) {
            if (addStructure(node, names))
                explained.push_back(node);
        });
        for (const SchemaError &e : errors) {
            const auto covers = [&](const xmlNode *n) { return n == e.node || isWithin(n, e.node); };
            if (std::any_of(explained.begin(), explained.end(), covers))
                continue;
            // A parent refused only because of a child that has its own report.
            if (std::any_of(errors.begin(), errors.end(), [&](const SchemaError &o) { return isWithin(o.node, e.node); }))
                continue;
            Problem p = problemAt(e.node, Anchor::Element, "");
            p.status = EVTCUS_ERR_INVALID;
            p.message = concat({"the schema refuses ", tag(e.node), ": ", e.message});
            add(std::move(p));
        }
    }

    template <class Visit>
    static void forEachElement(const xmlNode *node, const Visit &visit) {
        for (; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE) {
                visit(node);
                forEachElement(node->children, visit);
            }
    }

    void addInvalid(const xmlNode *node, Anchor anchor, const std::string &needle, std::string message) {
        Problem p = problemAt(node, anchor, needle);
        p.status = EVTCUS_ERR_INVALID;
        p.message = std::move(message);
        add(std::move(p));
    }

    // Unknown elements and attributes, named with what the schema allows at that place
    // (missing keyword attributes are the walk's). False when the element's names are in order.
    bool addStructure(const xmlNode *node, const SchemaNames &names) {
        const auto inside = names.inside(node);
        if (!inside) {
            const auto around = names.around(node);
            if (!around)
                return false;
            addInvalid(node, Anchor::Element, "", notAllowedIn(node, *around));
            return true;
        }
        bool any = false;
        for (const xmlAttr *a = node->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char *>(a->name);
            if (std::find(inside->attributes.begin(), inside->attributes.end(), name) == inside->attributes.end()) {
                const std::string takes = inside->attributes.empty()
                                              ? std::string("; it takes no attributes")
                                              : concat({"; it takes ", listed(inside->attributes, "and")});
                addInvalid(node, Anchor::Attribute, name,
                           concat({"attribute ", name, " is not allowed on ", tag(node), takes}));
                any = true;
            }
        }
        for (const xmlNode *child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                std::find(inside->children.begin(), inside->children.end(),
                          reinterpret_cast<const char *>(child->name)) == inside->children.end()) {
                addInvalid(child, Anchor::Element, "", notAllowedIn(child, *inside));
                any = true;
            }
        return any;
    }

    static std::string notAllowedIn(const xmlNode *node, const SchemaNames::Allowed &around) {
        const std::string where = node->parent && node->parent->type == XML_ELEMENT_NODE
                                      ? concat({" in ", tag(node->parent)})
                                      : std::string(" as the document's root");
        const std::string allowed = around.children.empty()
                                        ? std::string(", which holds text only")
                                        : concat({"; allowed there: ", listed(around.children, "or")});
        return concat({"element ", tag(node), " is not allowed", where, allowed});
    }

    // The loader's own provenance names the deciding elements; a refusal nobody placed
    // gets a problem of its own, so that the verdict is always explained.
    void markDeciding() {
        const std::uint32_t status = result_.status;
        if (status == EVTCUS_OK || entityDecides_)
            return;
        bool marked = false;
        // A problem placed at a character sits on its element's line or, in a text of
        // several lines, after it: the first such one of that element is the one.
        auto mark = [&](long line, const std::string &element) {
            for (Problem &p : problems_)
                if (p.status == status && p.line >= line && (element.empty() || p.element == element) &&
                    (p.line == line || !element.empty())) {
                    p.deciding = true;
                    marked = true;
                    return;
                }
        };
        for (const Refusal &r : recorder_.refusals)
            if (r.status == status)
                mark(r.line, r.element);
        for (const Collision &c : recorder_.collisions) {
            mark(recorder_.lineOf(c.first), "");
            mark(recorder_.lineOf(c.second), "");
        }
        if (!marked && (status == EVTCUS_ERR_INVALID || recorder_.refusals.empty()))
            for (Problem &p : problems_)
                if (p.status == status && p.level == Level::Error) {
                    p.deciding = marked = true;
                    break;
                }
        if (!marked)
            problems_.insert(problems_.begin(), unplaced());
    }

    Problem unplaced() const {
        Problem p;
        p.file = result_.file;
        p.status = result_.status;
        p.deciding = true;
        const std::string firstLine = result_.errMsg.substr(0, result_.errMsg.find('\n'));
        const std::optional<std::string> compileError = result_.status == EVTCUS_ERR_XML && fileReadable(result_.schema.path)
                                                             ? schemaCompileError(result_.schema.path)
                                                             : std::nullopt;
        if (result_.status == EVTCUS_ERR_XML && !fileReadable(result_.schema.path))
            p.message = concat({"the schema ", result_.schema.path, " cannot be read (", result_.schema.why, ")"});
        else if (compileError)
            p.message = concat({"the schema ", result_.schema.path, " is not a usable RelaxNG schema: ", *compileError});
        else if (!firstLine.empty())
            p.message = firstLine;
        else
            p.message = "the agent refuses the document";
        return p;
    }

    const std::string &path_;
    const CheckResult &result_;
    const Recorder &recorder_;
    SourceText source_;
    std::vector<Problem> problems_;
    bool entityDecides_ = false;
};

} // namespace

TablePtr zeroTable() { return TablePtr(static_cast<EvtCusTable *>(std::calloc(1, sizeof(EvtCusTable)))); }

CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                          xmlRelaxNGPtr compiled) {
    CheckResult result;
    result.file = shownAs;
    result.schema = schema;
    result.table = zeroTable();
    if (!result.table)
        throw std::bad_alloc();

    Recorder recorder(*result.table);
    qvparse::LoadOptions options;
    // The setting is left to the loader, which asks it just as the agent's load does.
    options.schemaFile =
        schema.source == SchemaSource::Option || schema.source == SchemaSource::Installed ? schema.path.c_str() : nullptr;
    options.observer = &recorder;
    options.compiledSchema = compiled;
    result.status = qvparse::loadEvtCusWith(result.table.get(), path.c_str(), options);
    result.errMsg.assign(result.table->errMsg, strnlen(result.table->errMsg, sizeof result.table->errMsg));

    if (result.status != EVTCUS_OK || !recorder.noted.empty())
        result.problems = Explainer(path, result, recorder).problems();
    return result;
}

} // namespace evtcus
