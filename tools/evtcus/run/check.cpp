// Loads a document through the loader, which tells every problem as a fact with its place;
// words each fact for its author and marks the ones behind the verdict. One load, one parse.
#include "run/check.h"

#include <libxml/relaxng.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "explain/explain.h"
#include "run/fix_proof.h"
#include "run/input.h"
#include "facts.h"
#include "explain/text.h"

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

// The problems told, by a hash of their place and words: open addressing in one array, so
// that a look-up costs a few probes however many problems there are.
class SaidIndex {
  public:
    // Calls visit(index) for each problem told whose hash is key, until visit returns true.
    template <class Visit>
    bool any(std::uint64_t key, Visit visit) const {
        if (slots_.empty())
            return false;
        for (std::size_t at = key & mask(); slots_[at].index != kEmpty; at = (at + 1) & mask())
            if (slots_[at].key == key && slots_[at].index != kGone && visit(slots_[at].index))
                return true;
        return false;
    }
    void insert(std::uint64_t key, std::size_t index) {
        if (2 * (used_ + 1) > slots_.size())
            grow();
        put(key, index);
    }
    void erase(std::uint64_t key, std::size_t index) {
        for (std::size_t at = key & mask(); slots_[at].index != kEmpty; at = (at + 1) & mask())
            if (slots_[at].key == key && slots_[at].index == index) {
                slots_[at].index = kGone;
                return;
            }
    }

  private:
    static constexpr std::size_t kEmpty = SIZE_MAX, kGone = SIZE_MAX - 1, kFirstSize = 1024;
    struct Slot {
        std::uint64_t key = 0;
        std::size_t index = kEmpty;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    void put(std::uint64_t key, std::size_t index) {
        std::size_t at = key & mask();
        while (slots_[at].index != kEmpty)
            at = (at + 1) & mask();
        slots_[at] = {key, index};
        ++used_;
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? kFirstSize : 2 * slots_.size());
        old.swap(slots_);
        used_ = 0;
        for (const Slot &slot : old)
            if (slot.index != kEmpty && slot.index != kGone)
                put(slot.key, slot.index);
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0; // slots taken, removed ones included
};

class Recorder final : public qvparse::LoadObserver {
  public:
    Recorder(const CheckResult &result, const std::string &path, Fixes fixes)
        : result_(result), path_(path), makeFixes_(fixes == Fixes::Proven) {}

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
        std::vector<qvparse::fix::Fix> fixes;
        if (makeFixes_ && qvparse::fix::mayHaveFix(fact))
            fixes = qvparse::fix::fixesFor(fact, places_);
        madeFixes_ = madeFixes_ || !fixes.empty();
        for (Problem &p : explainFact(fact, places_)) {
            p.deciding = fact.deciding;
            for (const qvparse::fix::Fix &fix : fixes)
                p.fixes.push_back({fix.title, {}, {}, {}, {}, fix});
            add({std::move(p), false, keyOf(fact.element)});
        }
    }

    std::vector<Problem> problems() {
        // In document order: their places are sorted, the problems each moved once.
        std::vector<std::tuple<long, long, std::size_t>> order;
        order.reserve(told_.size());
        for (std::size_t i = 0; i < told_.size(); ++i)
            order.emplace_back(told_[i].problem.line, told_[i].problem.column, i);
        std::sort(order.begin(), order.end());
        std::vector<Problem> all;
        all.reserve(order.size() + 1);
        for (const auto &[line, column, index] : order)
            all.push_back(std::move(told_[index].problem));
        if (result_.status != EVTCUS_OK && std::none_of(all.begin(), all.end(), [](const Problem &p) { return p.deciding; }))
            all.insert(all.begin(), unplaced(result_.errMsg.empty() ? std::string("the agent refuses the document")
                                                                     : firstLine(result_.errMsg)));
        for (Problem &p : all)
            p.file = result_.file;
        return all;
    }

    // The document's text the fixes were made on, once the load is over; none when no fix
    // was made or the document is in a form the fixes do not rewrite.
    std::optional<qvparse::fix::DocumentText> document() const {
        if (!madeFixes_)
            return std::nullopt;
        std::optional<std::string> bytes = fileBytes(path_);
        std::optional<qvparse::fix::DocumentText> document =
            bytes ? qvparse::fix::DocumentText::of(std::move(*bytes)) : std::nullopt;
        // The fixes' offsets are the book's: a text that differs would put them elsewhere.
        if (!document || document->text() != places_.source())
            return std::nullopt;
        return document;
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

    // A problem told again, at the same place in the same words, is said once.
    void add(Told t) {
        if (said_.any(saidKey(t.problem), [&](std::size_t i) { return sameWords(told_[i].problem, t.problem); }))
            return;
        keep(std::move(t));
    }

    static bool sameWords(const Problem &a, const Problem &b) {
        return a.line == b.line && a.column == b.column && a.message == b.message;
    }

    void keep(Told t) {
        said_.insert(saidKey(t.problem), told_.size());
        if (t.complaint)
            complaintOf_.emplace(t.element, told_.size());
        told_.push_back(std::move(t));
    }

    // The place and words of a problem, hashed: problems told again are found among few.
    static std::uint64_t saidKey(const Problem &p) {
        constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
        std::uint64_t key = std::hash<std::string_view>{}(p.message);
        key = (key ^ static_cast<std::uint64_t>(p.line)) * kMix;
        return (key ^ static_cast<std::uint64_t>(p.column)) * kMix;
    }

    // A complaint's words change as libxml2 says more about its element.
    void reword(std::size_t index, const std::function<void(Problem &)> &change) {
        said_.erase(saidKey(told_[index].problem), index);
        change(told_[index].problem);
        said_.insert(saidKey(told_[index].problem), index);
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
        if (const auto found = complaintOf_.find(key); found != complaintOf_.end()) {
            Told &t = told_[found->second];
            if (t.problem.value.find(said) == std::string::npos) {
                reword(found->second, [&](Problem &p) {
                    p.value += concat({"; ", said});
                    // A complaint that only says the element failed adds nothing to a
                    // specific one, and gives way to it.
                    if (t.generic && !general)
                        p.message = authorsWords(element, fact);
                    else if (!general)
                        p.message += concat({"; ", authorsWords(element, fact)});
                });
                t.generic = t.generic && general;
            }
            t.problem.deciding = t.problem.deciding || fact.deciding;
            return;
        }
        Problem p = elementProblem(element, authorsWords(element, fact));
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.value = said;
        p.deciding = fact.deciding;
        keep({std::move(p), true, key, general});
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
    const std::string &path_;
    bool makeFixes_;
    bool madeFixes_ = false;
    qvparse::PlaceBook places_;
    std::deque<Told> told_;                                    // grows without moving what it holds
    SaidIndex said_;                                           // every problem told, by saidKey
    std::unordered_map<ElementKey, std::size_t> complaintOf_; // an element's complaint in told_
};

} // namespace

Customized customizedIn(const EvtCusTable &table) {
    const auto filled = [](const auto &slots) {
        return static_cast<std::size_t>(std::count_if(std::begin(slots), std::end(slots), [](const auto &slot) { return slot[0] != '\0'; }));
    };
    return {filled(table.severityName), filled(table.logLocationName), filled(table.className),
            std::min<std::size_t>(table.numEvt, EVTCUS_MAX_EVENTS)};
}


namespace {

void replaceEvery(std::string &text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

CheckResult checkOnce(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                      xmlRelaxNGPtr compiled, Fixes fixes) {
    CheckResult result;
    result.file = shownAs;
    result.schema = schema;
    result.table = zeroTable();
    TablePtr scratch = zeroTable(); // as the table is before the load: both zero
    if (!result.table || !scratch)
        throw std::bad_alloc();

    Recorder recorder(result, path, fixes);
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
    // A document the loader opened under another name (standard input's) is told under the
    // name the user gave, in errMsg too, so that every run reports the same bytes.
    if (path != shownAs)
        replaceEvery(result.errMsg, path, shownAs);
    result.problems = recorder.problems();
    result.document = recorder.document();
    result.customized = customizedIn(*result.table);
    result.table.get_deleter().written = written;
    // The load writes into the scratch only when it refuses the document.
    scratch.get_deleter() = FreeTable{result.status != EVTCUS_OK, written};
    return result;
}

CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                          xmlRelaxNGPtr compiled, Fixes fixes) {
    CheckResult result = checkOnce(path, shownAs, schema, compiled, fixes);
    keepProvenFixes(result, compiled);
    return result;
}

} // namespace evtcus
