// Loads a document through the loader, which tells every problem as a fact with its place;
// words each fact for its author and marks the ones behind the verdict. One load, one parse.
#include "check.h"

#include <libxml/relaxng.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "explain.h"
#include "facts.h"
#include "text.h"

namespace evtcus {

namespace {

using qvparse::PlaceRole;
using qvparse::ProblemFact;
using qvparse::ProblemKind;

using ElementKey = std::uintptr_t;

ElementKey keyOf(const xmlNode *node) { return reinterpret_cast<ElementKey>(node); }

std::string_view nameOf(const xmlNode *node) { return reinterpret_cast<const char *>(node->name); }
std::string tag(const xmlNode *node) { return concat({"<", nameOf(node), ">"}); }

// One worded problem and what the checker needs to put the validator's lines together.
struct Told {
    Problem problem;
    bool complaint = false;    // the validator's own words, for an element nothing else explains
    ElementKey element = 0;
    bool generic = false;      // a complaint that says only that the element failed
};

class Recorder final : public qvparse::LoadObserver {
  public:
    explicit Recorder(const CheckResult &result) : result_(result) {}

    qvparse::PlaceBook *placeBook() override { return &places_; }

    void problem(const ProblemFact &fact) override {
        switch (fact.kind) {
        case ProblemKind::SchemaRefused:
            return complaint(fact);
        case ProblemKind::EntityRefused:
            return addUnplaced(fact, firstLine(fact.message));
        case ProblemKind::EntityExternal:
        case ProblemKind::EntityUndeclared:
        case ProblemKind::EntityTooLarge:
            return addEntity(fact);
        case ProblemKind::SchemaUnusable:
            return addUnplaced(fact, schemaUnusable(fact));
        default:
            break;
        }
        // Both problems of a duplicate pair stand behind the verdict.
        for (Problem &p : explainFact(fact, places_)) {
            p.deciding = fact.deciding;
            add({std::move(p), false, keyOf(fact.element)});
        }
    }

    std::vector<Problem> problems() {
        std::vector<Problem> all;
        for (Told &t : told_)
            all.push_back(std::move(t.problem));
        std::stable_sort(all.begin(), all.end(), [](const Problem &a, const Problem &b) {
            return std::tie(a.line, a.column) < std::tie(b.line, b.column);
        });
        if (result_.status != EVTCUS_OK && std::none_of(all.begin(), all.end(), [](const Problem &p) { return p.deciding; }))
            all.insert(all.begin(), unplaced(result_.errMsg.empty() ? std::string("the agent refuses the document")
                                                                     : firstLine(result_.errMsg)));
        for (Problem &p : all)
            p.file = result_.file;
        return all;
    }

  private:
    static std::string firstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

    std::string schemaUnusable(const ProblemFact &fact) const {
        const std::string path(fact.value.value_or(""));
        if (!fileReadable(path))
            return concat({"the schema ", path, " cannot be read (", result_.schema.why, ")"});
        return concat({"the schema ", path, " is not a usable RelaxNG schema",
                       fact.message.empty() ? "" : ": ", firstLine(fact.message)});
    }

    Problem unplaced(std::string message) const {
        Problem p;
        p.status = result_.status;
        p.deciding = true;
        p.message = std::move(message);
        return p;
    }

    void addUnplaced(const ProblemFact &fact, std::string message) {
        Problem p = unplaced(std::move(message));
        p.status = fact.status;
        p.level = fact.warning ? Level::Warning : Level::Error;
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.deciding = fact.deciding;
        add({std::move(p), false, 0});
    }

    // At the reference the parser saw, or at its line where it stands in an entity's text.
    void addEntity(const ProblemFact &fact) {
        const std::string name(fact.value.value_or(""));
        std::string message;
        if (fact.kind == ProblemKind::EntityExternal)
            message = concat({"the entity &", name, "; is declared SYSTEM or PUBLIC: the agent reads no external "
                                                    "entity; declare its text in the document"});
        else if (fact.kind == ProblemKind::EntityUndeclared)
            message = concat({"the entity &", name, "; is not declared in the document"});
        else
            message = concat({"the entity references expand to more than ", std::to_string(fact.limit), " bytes or ",
                              std::to_string(qvparse::kMaxEntityReferences), " references"});
        Problem p = unplaced(std::move(message));
        p.status = fact.status;
        p.level = fact.warning ? Level::Warning : Level::Error;
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.deciding = fact.deciding;
        p.line = fact.at.from.line;
        p.column = fact.at.from.column;
        if (fact.at.to.column > 0)
            p.end = evtcus::placeOf(fact.at.to);
        if (!name.empty())
            p.value = name;
        add({std::move(p), false, 0});
    }

    void add(Told t) {
        for (const Told &seen : told_)
            if (seen.problem.line == t.problem.line && seen.problem.column == t.problem.column &&
                seen.problem.message == t.problem.message)
                return;
        told_.push_back(std::move(t));
    }

    // ---- the validator's complaints ----------------------------------------------------

    // libxml2's lines for one element become one problem; a complaint a more specific fact
    // explains, as the loader says, is left out.
    void complaint(const ProblemFact &fact) {
        if (fact.explained)
            return;
        const std::string said(fact.message);
        const xmlNode *element = complainedOf(fact);
        const ElementKey key = keyOf(element);
        const bool general = generic(fact.error.code);
        for (Told &t : told_)
            if (t.complaint && t.element == key) {
                if (t.problem.value.find(said) == std::string::npos) {
                    t.problem.value += concat({"; ", said});
                    // A complaint that only says the element failed adds nothing to a
                    // specific one, and gives way to it.
                    if (t.generic && !general)
                        t.problem.message = authorsWords(element, fact);
                    else if (!general)
                        t.problem.message += concat({"; ", authorsWords(element, fact)});
                    t.generic = t.generic && general;
                }
                t.problem.deciding = t.problem.deciding || fact.deciding;
                return;
            }
        Problem p = elementProblem(element, authorsWords(element, fact));
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.value = said;
        p.deciding = fact.deciding;
        told_.push_back({std::move(p), true, key, general});
    }

    // The complaints that say only that an element's content, attributes or a value failed.
    static bool generic(int code) {
        switch (code) {
        case XML_RELAXNG_ERR_CONTENTVALID:
        case XML_RELAXNG_ERR_ATTRVALID:
        case XML_RELAXNG_ERR_DATATYPE:
        case XML_RELAXNG_ERR_VALUE:
        case XML_RELAXNG_ERR_LIST:
            return true;
        default:
            return false;
        }
    }

    // A complaint about an element's content or attributes may come with the node the
    // validator stood at, inside the element it names: the complaint belongs to that element.
    static const xmlNode *complainedOf(const ProblemFact &fact) {
        const int code = fact.error.code;
        if (code != XML_RELAXNG_ERR_CONTENTVALID && code != XML_RELAXNG_ERR_ATTRVALID &&
            code != XML_RELAXNG_ERR_EXTRACONTENT)
            return fact.element;
        for (const xmlNode *n = fact.element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
            if (nameOf(n) == fact.error.str1)
                return n;
        return fact.element;
    }

    // The validator's complaint said for the author, by its code and the names it gives;
    // libxml2's own words stay in the problem's value, in errMsg and in the JSON.
    static std::string authorsWords(const xmlNode *element, const ProblemFact &fact) {
        const std::string here = tag(element);
        const std::string_view first = fact.error.str1;
        switch (fact.error.code) {
        case XML_RELAXNG_ERR_NOELEM:
            return first.empty() ? concat({here, " lacks an element the schema requires there"})
                                 : concat({here, " lacks <", first, ">, which the schema requires there"});
        case XML_RELAXNG_ERR_ELEMNAME:
            return concat({here, " stands where the schema expects <", first, ">"});
        case XML_RELAXNG_ERR_INTEREXTRA:
            return concat({"<", first, "> appears in ", here, " more often than the schema allows"});
        case XML_RELAXNG_ERR_TYPEVAL:
            return concat({"the schema's type ", first, " does not take the value '", fact.error.str2, "' in ", here});
        case XML_RELAXNG_ERR_CONTENTVALID:
            return concat({"what ", here, " holds does not match the schema"});
        case XML_RELAXNG_ERR_ATTRVALID:
            return concat({"the attributes of ", here, " do not match the schema"});
        case XML_RELAXNG_ERR_DATATYPE:
        case XML_RELAXNG_ERR_VALUE:
        case XML_RELAXNG_ERR_LIST:
            return concat({"a value in ", here, " does not match the schema's type for it"});
        case XML_RELAXNG_ERR_TEXTWRONG:
            return concat({here, " holds text where the schema allows only elements"});
        case XML_RELAXNG_ERR_INVALIDATTR:
            return concat({"attribute ", first, " is not allowed on ", here});
        case XML_RELAXNG_ERR_ELEMWRONG:
            return concat({here, " is not allowed where it stands"});
        default:
            return concat({"the schema refuses ", here, ": ", fact.message});
        }
    }

    Problem elementProblem(const xmlNode *element, std::string message) const {
        Problem p;
        p.status = EVTCUS_ERR_INVALID;
        p.kind = qvparse::kindInfo(ProblemKind::SchemaRefused).name;
        p.message = std::move(message);
        p.element = nameOf(element);
        const qvparse::SourceSpan at = places_.place(element, PlaceRole::StartTag);
        p.line = at.from.line;
        p.column = at.from.column;
        p.end = evtcus::placeOf(at.to);
        return p;
    }

    const CheckResult &result_;
    qvparse::PlaceBook places_;
    std::vector<Told> told_;
};

} // namespace

Customized customizedIn(const EvtCusTable &table) {
    const auto filled = [](const auto &slots) {
        return static_cast<std::size_t>(std::count_if(std::begin(slots), std::end(slots), [](const auto &slot) { return slot[0] != '\0'; }));
    };
    return {filled(table.severityName), filled(table.logLocationName), filled(table.className),
            std::min<std::size_t>(table.numEvt, EVTCUS_MAX_EVENTS)};
}


CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                          xmlRelaxNGPtr compiled) {
    CheckResult result;
    result.file = shownAs;
    result.schema = schema;
    result.table = zeroTable();
    TablePtr scratch = zeroTable(); // as the table is before the load: both zero
    if (!result.table || !scratch)
        throw std::bad_alloc();

    Recorder recorder(result);
    qvparse::LoadOptions options;
    // The setting is left to the loader, which asks it just as the agent's load does.
    options.schemaFile =
        schema.source == SchemaSource::Option || schema.source == SchemaSource::Installed ||
                schema.source == SchemaSource::SourceTree
            ? schema.path.c_str()
            : nullptr;
    options.observer = &recorder;
    options.everyProblem = true;
    options.scratch = scratch.get();
    options.compiledSchema = compiled;
    qvparse::TableWrites written;
    options.written = &written;
    result.status = qvparse::loadEvtCusWith(result.table.get(), path.c_str(), options);
    result.errMsg.assign(result.table->errMsg, strnlen(result.table->errMsg, sizeof result.table->errMsg));
    result.problems = recorder.problems();
    result.customized = customizedIn(*result.table);
    result.table.get_deleter().written = written;
    // The load writes into the scratch only when it refuses the document.
    scratch.get_deleter() = FreeTable{result.status != EVTCUS_OK, written};
    return result;
}

} // namespace evtcus
