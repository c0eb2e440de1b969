// Loads a document through the loader, which tells every problem as a fact with its place;
// words each fact for its author and marks the ones behind the verdict. One load, one parse.
#include "check.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "explain.h"
#include "fix_proof.h"
#include "input.h"
#include "facts.h"
#include "schema_names.h"
#include "text.h"

namespace evtcus {

namespace {

using qvparse::PlaceRole;
using qvparse::ProblemFact;
using qvparse::ProblemKind;

using ElementKey = std::uintptr_t;

// A node's address as a plain number. Records are compared by it after the load is over, and it is
// never turned back into a pointer, so no step here depends on the tree still being there. A null
// node gives 0, the key of a problem without an element.
ElementKey keyOf(const xmlNode *node) { return reinterpret_cast<ElementKey>(node); }

std::string_view nameOf(const xmlNode *node) { return reinterpret_cast<const char *>(node->name); }
std::string tag(const xmlNode *node) { return concat({"<", nameOf(node), ">"}); }

// A keyword or a code's form is also the schema's to refuse: an error when the schema
// refused the document, a warning when the schema in use let it through.
bool schemaAlsoRules(ProblemKind kind) {
    // The answer becomes Told::schemaKind, which settleSchemaKinds() turns into an error or a
    // warning once the load's status is known. A kind left out here keeps the status and level it
    // was worded with.
    switch (kind) {
    case ProblemKind::KeywordUnknown:
    case ProblemKind::KeywordMissing:
    case ProblemKind::CodeMalformed:
    case ProblemKind::CodeTooLarge:
    case ProblemKind::EventIdMalformed:
    case ProblemKind::NumberWrapped:
        return true;
    default:
        return false;
    }
}

// One worded problem and what the checker needs to put the problems together.
struct Told {
    Problem problem;
    bool schemaKind = false;   // a keyword, a number's form, or a name the schema does not allow
    bool complaint = false;    // the validator's own words, for an element nothing else explains
    // 0 for a problem that belongs to no element, such as an entity or an unusable schema.
    ElementKey element = 0;
    // The enclosing elements, innermost first and without the element itself. They are collected
    // when the problem is told, because a key alone does not lead back to the tree.
    std::vector<ElementKey> ancestors;
    bool generic = false;      // a complaint that says only that the element failed
};

// For c in <a><b><c/></b></a> this gives b, then a. The walk ends at the document node, which is a
// parent but no element; a null node gives an empty list.
std::vector<ElementKey> ancestorsOf(const xmlNode *node) {
    std::vector<ElementKey> up;
    for (const xmlNode *n = node ? node->parent : nullptr; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        up.push_back(keyOf(n));
    return up;
}

// Collects what the loader tells during one load and puts it together afterwards. While the load
// runs, problem() words each fact; after it, problems() settles levels, drops and sorts. It holds
// references to the result and the path, so both must outlive it, and problems() reads the status
// and errMsg that checkOnce() has to store first.
class Recorder final : public qvparse::LoadObserver {
  public:
    Recorder(const CheckResult &result, const std::string &path, Fixes fixes)
        : result_(result), path_(path), makeFixes_(fixes == Fixes::Proven) {}

    // Gives the loader the same book that the wording and the fixes look places up in, so that all
    // of them speak of one text.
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
        const bool decidedBefore = std::any_of(told_.begin(), told_.end(), [](const Told &t) { return t.problem.deciding; });
        // Made once per fact and then copied to each problem the fact is worded as.
        std::vector<qvparse::fix::Fix> fixes;
        if (makeFixes_ && qvparse::fix::mayHaveFix(fact))
            fixes = qvparse::fix::fixesFor(fact, places_);
        // Stays set once any fix was made; document() reads the file again only then.
        madeFixes_ = madeFixes_ || !fixes.empty();
        for (Problem &p : explainFact(fact, places_)) {
            // decidedBefore is taken ahead of this loop on purpose: asked inside it, the first
            // problem of a pair would already count and the second would lose its mark. A later
            // deciding fact finds the mark set and gets none.
            p.deciding = fact.deciding && !decidedBefore;
            for (const qvparse::fix::Fix &f : fixes)
                p.fixes.push_back({f.title, {}, {}, {}, {}, f});
            add({std::move(p), schemaAlsoRules(fact.kind), false, keyOf(fact.element), ancestorsOf(fact.element)});
        }
    }

    // To be called once, after the load, since it moves the records out. Settling comes first
    // because it needs the flags in Told, which are gone when only the problems are left.
    std::vector<Problem> problems() {
        settleSchemaKinds();
        dropExplainedComplaints();
        std::vector<Problem> all;
        for (Told &t : told_)
            all.push_back(std::move(t.problem));
        // Stable, so that problems at the same place keep the order in which they were told.
        std::stable_sort(all.begin(), all.end(), [](const Problem &a, const Problem &b) {
            return std::tie(a.line, a.column) < std::tie(b.line, b.column);
        });
        // A refusal must always show a reason. If no problem carries the deciding mark, the first
        // line of errMsg stands in for it, or a general sentence when errMsg is empty, and it goes
        // ahead of the sorted list.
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
        // Without a fix there is no offset to apply, so the file need not be read a second time.
        if (!madeFixes_)
            return std::nullopt;
        // A second read of the path: the file may have changed since the load, which is why the
        // text is compared with the book's below.
        std::optional<std::string> bytes = fileBytes(path_);
        std::optional<qvparse::fix::DocumentText> document =
            bytes ? qvparse::fix::DocumentText::of(std::move(*bytes)) : std::nullopt;
        // The fixes' offsets are the book's: a text that differs would put them elsewhere.
        if (!document || document->text() != places_.source())
            return std::nullopt;
        return document;
    }

  private:

    // Without a line break find() gives npos, and substr() then takes the whole text.
    static std::string firstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

    std::string schemaUnusable(const ProblemFact &fact) const {
        const std::string path(fact.value.value_or(""));
        // Tells two causes apart: a file that cannot be opened is reported with the reason found
        // when the schema was chosen, one that can be read with the first line of the parser's
        // message, if there is one.
        if (!fileReadable(path))
            return concat({"the schema ", path, " cannot be read (", result_.schema.why, ")"});
        return concat({"the schema ", path, " is not a usable RelaxNG schema",
                       fact.message.empty() ? "" : ": ", firstLine(fact.message)});
    }

    // A deciding problem with no line or column. It takes the result's status, which is final only
    // after the load; addUnplaced() and addEntity() run during the load and therefore overwrite
    // it, and the deciding mark too, from the fact.
    Problem unplaced(std::string message) const {
        Problem p;
        p.status = result_.status;
        p.deciding = true;
        p.message = std::move(message);
        return p;
    }

    void addUnplaced(const ProblemFact &fact, std::string message) {
        Problem p = unplaced(std::move(message));
        p.status = qvparse::kindInfo(fact.kind).status;
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.deciding = fact.deciding;
        add({std::move(p), false, false, 0, {}});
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
        p.status = qvparse::kindInfo(fact.kind).status;
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.deciding = fact.deciding;
        p.line = fact.at.from.line;
        p.column = fact.at.from.column;
        // A column above 0 means that the end of the reference is known; otherwise the problem has
        // only its start.
        if (fact.at.to.column > 0)
            p.end = evtcus::placeOf(fact.at.to);
        if (!name.empty())
            p.value = name;
        add({std::move(p), false, false, 0, {}});
    }

    // Line, column and message together make a problem the same. The earlier record stays as it is
    // and the later one is dropped whole. This matters for names: an element that is not allowed
    // can be told both by its parent's look at its children and by its own measuring.
    void add(Told t) {
        for (const Told &seen : told_)
            if (seen.problem.line == t.problem.line && seen.problem.column == t.problem.column &&
                seen.problem.message == t.problem.message)
                return;
        told_.push_back(std::move(t));
    }

    // ---- the validator's complaints ----------------------------------------------------

    // libxml2 stops at the first wrong child of a list: on its first complaint every
    // element's names are measured against the schema's, while the document stands.
    void complaint(const ProblemFact &fact) {
        // The optional doubles as the mark that measuring was done: the first complaint fills it
        // and walks the whole document, later ones skip both. fact.element must not be null here.
        if (!names_) {
            names_.emplace(result_.schema.path);
            measureNames(xmlDocGetRootElement(fact.element->doc));
        }
        // The trailing line break and blanks go first, because generic() and authorsWords() test
        // how the text ends.
        std::string said(fact.message);
        while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
            said.pop_back();
        // May be an ancestor of the node the fact came with; the key, the place and the wording
        // below all follow the element found here.
        const xmlNode *element = namedIn(said, fact.element);
        const ElementKey key = keyOf(element);
        // libxml2's lines for one element become one problem.
        for (Told &t : told_)
            if (t.complaint && t.element == key) {
                // A complaint whose text is already contained in the collected value is not
                // repeated.
                if (t.problem.value.find(said) == std::string::npos) {
                    t.problem.value += concat({"; ", said});
                    // A complaint that only says the element failed adds nothing to a
                    // specific one, and gives way to it.
                    if (t.generic && !generic(said))
                        t.problem.message = authorsWords(element, said);
                    else if (!generic(said))
                        t.problem.message += concat({"; ", authorsWords(element, said)});
                    // One specific complaint makes the record specific for good. Say "Element
                    // event failed to validate content" comes first and "Expecting element a, got
                    // b" second: the second one's wording replaces the first's, and a further
                    // specific one is joined with a semicolon.
                    t.generic = t.generic && generic(said);
                }
                // The merged problem is deciding if any of its complaints was.
                t.problem.deciding = t.problem.deciding || fact.deciding;
                return;
            }
        Problem p = elementProblem(element, authorsWords(element, said));
        p.kind = qvparse::kindInfo(fact.kind).name;
        p.value = said;
        p.deciding = fact.deciding;
        // Put in directly and not through add(): the loop above has already made sure that there
        // is one complaint record for each element.
        told_.push_back({std::move(p), false, true, key, ancestorsOf(element), generic(said)});
    }

    // These three forms name no cause. They are the same ones authorsWords() gives a general
    // sentence for, so a form added to one belongs in the other.
    static bool generic(const std::string &said) {
        return said.starts_with("Error validating") ||
               (said.starts_with("Element ") && (said.ends_with(" failed to validate content") ||
                                                 said.ends_with(" failed to validate attributes")));
    }

    // "Element event failed to ..." may come with the node the validator stood at, inside
    // the element it names: the complaint belongs to that element.
    static const xmlNode *namedIn(const std::string &said, const xmlNode *node) {
        const std::string lead = "Element ";
        if (!said.starts_with(lead))
            return node;
        // In "Element event failed to validate content" the name starts at 8 and the next blank is
        // at 13, so 5 characters are taken: "event". With no further blank the rest of the text is
        // the name.
        const std::string name = said.substr(lead.size(), said.find(' ', lead.size()) - lead.size());
        for (const xmlNode *n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
            if (nameOf(n) == name)
                return n;
        // No enclosing element has that name, so the complaint stays with the node it came with.
        return node;
    }

    // libxml2's complaint said for the author where its form is known; its own words stay in
    // the problem's value, in errMsg and in the JSON.
    static std::string authorsWords(const xmlNode *element, const std::string &said) {
        // Gives the text between a fixed beginning and the first later occurrence of a fixed text,
        // or nothing if either is missing. From "Expecting element a, got b" with the leads used
        // below it gives "a". An empty second text would mean up to the end.
        const auto between = [&said](std::string_view before, std::string_view after) -> std::optional<std::string> {
            if (!said.starts_with(before))
                return std::nullopt;
            // The search starts behind the beginning, so that the length taken below cannot become
            // negative.
            const std::size_t end = after.empty() ? said.size() : said.find(after, before.size());
            if (end == std::string::npos)
                return std::nullopt;
            return said.substr(before.size(), end - before.size());
        };
        const std::string here = tag(element);
        // The name may be empty, when the validator knows only that something is missing; that is
        // why an empty match is worded separately from no match.
        if (const auto wanted = between("Expecting an element ", ", got nothing"))
            return wanted->empty() ? concat({here, " lacks an element the schema requires there"})
                                   : concat({here, " lacks <", *wanted, ">, which the schema requires there"});
        if (const auto wanted = between("Expecting element ", ", got "))
            return concat({here, " stands where the schema expects <", *wanted, ">"});
        if (const auto extra = between("Extra element ", " in interleave"))
            return concat({"<", *extra, "> appears in ", here, " more often than the schema allows"});
        if (const auto type = between("Type ", " doesn't allow value "))
            return concat({"the schema's type ", *type, " does not take the value ", said.substr(said.rfind(' ') + 1),
                           " in ", here});
        if (said.starts_with("Element ") && said.ends_with(" failed to validate content"))
            return concat({"what ", here, " holds does not match the schema"});
        if (said.starts_with("Element ") && said.ends_with(" failed to validate attributes"))
            return concat({"the attributes of ", here, " do not match the schema"});
        if (said.starts_with("Error validating"))
            return concat({"a value in ", here, " does not match the schema's type for it"});
        // A form not known above keeps the validator's own words behind the element's tag.
        return concat({"the schema refuses ", here, ": ", said});
    }

    Problem elementProblem(const xmlNode *element, std::string message) const {
        Problem p;
        p.status = EVTCUS_ERR_INVALID;
        p.kind = qvparse::kindInfo(ProblemKind::SchemaRefused).name;
        p.message = std::move(message);
        p.element = nameOf(element);
        // The start tag is the default place; attribute and namespace problems replace it when the
        // book knows a closer one.
        const qvparse::SourceSpan at = places_.place(element, PlaceRole::StartTag);
        p.line = at.from.line;
        p.column = at.from.column;
        p.end = evtcus::placeOf(at.to);
        return p;
    }

    // Records a problem as one the schema rules on and not as the validator's complaint, which
    // lets it take over the deciding mark in dropExplainedComplaints().
    void addStructure(const xmlNode *element, Problem p) {
        add({std::move(p), true, false, keyOf(element), ancestorsOf(element)});
    }

    // Visits the node, its following siblings and, by recursion, what they hold. An element is
    // measured before its children, so a name corrected by rename() is in place when the children
    // are looked at.
    void measureNames(const xmlNode *node) {
        for (; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE) {
                measure(node);
                measureNames(node->children);
            }
    }

    // An editor's namespace declaration, unknown attributes and children, named with what
    // the schema allows there.
    void measure(const xmlNode *node) {
        // nsDef holds only the declarations written on this very element, so each one is told
        // once, where it stands.
        for (const xmlNs *ns = node->nsDef; ns; ns = ns->next)
            addStructure(node, declarationProblem(node, ns));
        auto inside = names_->inside(node);
        // Nothing is known for the inside of this element. If nothing is known for its
        // surroundings either, there is nothing to measure it against and it is passed over
        // without a word.
        if (!inside) {
            const auto around = names_->around(node);
            if (!around)
                return;
            addStructure(node, elementProblem(node, notAllowedIn(node, *around)));
            // If <Event> stands where event is allowed, the element is told once as a slip and
            // then measured as event. Its attributes and children are thus still checked, and not
            // skipped because of the one wrong letter.
            const std::optional<std::string> meant = caseSlip(nameOf(node), *around);
            if (!meant)
                return;
            names_->rename(node, *meant);
            // Asked again because the answer depends on the name just changed.
            inside = names_->inside(node);
            if (!inside)
                return;
        }
        for (const xmlAttr *a = node->properties; a; a = a->next) {
            // libxml2 keeps the local name here, so an attribute written with a prefix is compared
            // without it.
            const std::string_view name = reinterpret_cast<const char *>(a->name);
            if (std::find(inside->attributes.begin(), inside->attributes.end(), name) != inside->attributes.end())
                continue;
            const std::string takes = inside->attributes.empty() ? std::string("; it takes no attributes")
                                                                 : concat({"; it takes ", listed(inside->attributes, "and")});
            Problem p = elementProblem(node, concat({"attribute ", name, " is not allowed on ", tag(node), takes}));
            const qvparse::SourceSpan at = places_.place(a, PlaceRole::Attribute);
            if (at.from.line > 0) {
                p.line = at.from.line;
                p.column = at.from.column;
                p.end = evtcus::placeOf(at.to);
            }
            p.attribute = std::string(name);
            if (makeFixes_)
                if (auto fix = qvparse::fix::attributeRemoval(node, a, places_)) {
                    // The title is read before the fix is moved from: the entries of a braced list
                    // are evaluated from left to right.
                    p.fixes.push_back({fix->title, {}, {}, {}, {}, std::move(*fix)});
                    madeFixes_ = true;
                }
            addStructure(node, std::move(p));
        }
        for (const xmlNode *child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                std::find(inside->children.begin(), inside->children.end(), nameOf(child)) == inside->children.end())
                addStructure(child, elementProblem(child, notAllowedIn(child, *inside)));
    }

    // A default declaration puts the element and what it holds in a namespace; a prefixed one
    // only declares a prefix, which attributes such as xsi:noNamespaceSchemaLocation use.
    Problem declarationProblem(const xmlNode *node, const xmlNs *ns) {
        // A default declaration has a null prefix in libxml2. It becomes the empty string, which
        // selects "xmlns" here and the wording about the whole element below; xsi gives
        // "xmlns:xsi".
        const std::string prefix = ns->prefix ? reinterpret_cast<const char *>(ns->prefix) : "";
        const std::string attribute = prefix.empty() ? std::string("xmlns") : concat({"xmlns:", prefix});
        const std::string declared = concat({"the declaration ", attribute, "=\"", reinterpret_cast<const char *>(ns->href), "\""});
        // The attributes of this element that use the prefix, since they have to go together with
        // the declaration. libxml2 points each attribute at the declaration it resolved to, so
        // comparing addresses is enough.
        std::vector<std::string> using_;
        for (const xmlAttr *a = node->properties; a; a = a->next)
            if (a->ns == ns)
                using_.push_back(concat({prefix, ":", reinterpret_cast<const char *>(a->name)}));
        std::string message;
        if (prefix.empty())
            message = concat({declared, " puts ", tag(node), " and everything in it in a namespace the agent's schema does "
                                                               "not use: remove the attribute ", attribute});
        else
            message = concat({declared, " declares the prefix ", prefix, ":, which the agent's schema does not use: remove ",
                              using_.empty() ? concat({"the attribute ", attribute})
                                             : concat({"the attribute ", attribute, " and ", listed(using_, "and")})});
        Problem p = elementProblem(node, message);
        const qvparse::SourceSpan at = places_.place(ns, PlaceRole::Namespace);
        if (at.from.line > 0) {
            p.line = at.from.line;
            p.column = at.from.column;
            p.end = evtcus::placeOf(at.to);
        }
        if (makeFixes_)
            if (auto fix = qvparse::fix::namespaceRemoval(node, ns, places_)) {
                p.fixes.push_back({fix->title, {}, {}, {}, {}, std::move(*fix)});
                madeFixes_ = true;
            }
        p.attribute = attribute;
        return p;
    }

    // The allowed name an element's name differs from only in case.
    static std::optional<std::string> caseSlip(std::string_view name, const SchemaNames::Allowed &around) {
        // Event matches event, while Events does not, as the lengths differ; an identical name is
        // no slip. The first match in the schema's list is taken.
        for (const std::string &allowed : around.children)
            if (allowed.size() == name.size() && allowed != name &&
                std::equal(allowed.begin(), allowed.end(), name.begin(), [](char a, char b) {
                    // The casts are needed because tolower() is undefined for a negative char,
                    // which a byte of a UTF-8 name can be.
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return allowed;
        return std::nullopt;
    }

    // The advice goes from the most to the least definite: the right spelling if only the case is
    // wrong, else the list of allowed names, else, when that list is empty, that only text belongs
    // there.
    static std::string notAllowedIn(const xmlNode *node, const SchemaNames::Allowed &around) {
        const std::string where = node->parent && node->parent->type == XML_ELEMENT_NODE
                                      ? concat({" in ", tag(node->parent)})
                                      : std::string(" as the document's root");
        std::string message = concat({"element ", tag(node), " is not allowed", where});
        if (const auto meant = caseSlip(nameOf(node), around))
            return concat({message, "; names are case-sensitive: write <", *meant, ">"});
        return concat({message, around.children.empty() ? std::string(", which holds text only")
                                                         : concat({"; allowed there: ", listed(around.children, "or")})});
    }

    // ---- putting the problems together -------------------------------------------------

    void settleSchemaKinds() {
        // Only known after the load, which is why the kinds are settled here and not when they are
        // told.
        const bool schemaRefused = result_.status == EVTCUS_ERR_INVALID;
        for (Told &t : told_) {
            if (!t.schemaKind)
                continue;
            if (schemaRefused) {
                t.problem.status = EVTCUS_ERR_INVALID;
                // Raised even if the problem was worded with a milder level or another status,
                // because the schema's refusal covers it.
                t.problem.level = Level::Error;
            } else if (t.problem.status == EVTCUS_OK) {
                // Only a problem without a status of its own becomes a warning; one that carries
                // an error status keeps it, along with its level.
                t.problem.level = Level::Warning;
                t.problem.message += "; the schema in use lets it through";
            }
        }
    }

    // A complaint about an element that a problem of its own, or of an element inside it,
    // already explains says nothing more: the deciding mark moves to the first of those.
    void dropExplainedComplaints() {
        std::vector<Told> kept;
        // Only the elements are noted at first. The problem that takes the mark is looked for when
        // kept is complete, because a pointer into it would not survive further growth.
        std::vector<ElementKey> movedDeciding;
        for (Told &t : told_) {
            // Only the validator's complaints can be dropped; every other record is kept.
            if (!t.complaint) {
                kept.push_back(std::move(t));
                continue;
            }
            const ElementKey e = t.element;
            const bool explained = std::any_of(told_.begin(), told_.end(), [e](const Told &o) {
                return !o.complaint && o.schemaKind &&
                       (o.element == e || std::find(o.ancestors.begin(), o.ancestors.end(), e) != o.ancestors.end());
            });
            if (!explained) {
                kept.push_back(std::move(t));
            } else if (t.problem.deciding) {
                movedDeciding.push_back(e);
            }
        }
        for (const ElementKey e : movedDeciding) {
            // The earliest by line, then column. The comparison is strict, so of two at the same
            // place the one told first takes the mark.
            Told *first = nullptr;
            for (Told &o : kept)
                if (o.schemaKind && (o.element == e || std::find(o.ancestors.begin(), o.ancestors.end(), e) != o.ancestors.end()) &&
                    (!first || std::tie(o.problem.line, o.problem.column) < std::tie(first->problem.line, first->problem.column)))
                    first = &o;
            if (first)
                first->problem.deciding = true;
        }
        told_ = std::move(kept);
    }

    // Filled by checkOnce() while this object lives: the schema is there from the start, status
    // and errMsg only after the load.
    const CheckResult &result_;
    const std::string &path_;
    bool makeFixes_;
    bool madeFixes_ = false;
    qvparse::PlaceBook places_;
    std::optional<SchemaNames> names_;
    std::vector<Told> told_;
};

} // namespace

// A slot counts as filled when its first character is not NUL, so the names "A", "" and "B" count
// as 2. The event count is the table's own number, limited to EVTCUS_MAX_EVENTS so that it never
// exceeds what a table can hold.
Customized customizedIn(const EvtCusTable &table) {
    const auto filled = [](const auto &slots) {
        return static_cast<std::size_t>(std::count_if(std::begin(slots), std::end(slots), [](const auto &slot) { return slot[0] != '\0'; }));
    };
    return {filled(table.severityName), filled(table.logLocationName), filled(table.className),
            std::min<std::size_t>(table.numEvt, EVTCUS_MAX_EVENTS)};
}


// Runs one load and gathers its outcome. The order after the load is fixed: status and errMsg
// first, then problems(), which reads both through the recorder's reference.
CheckResult checkOnce(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                      xmlRelaxNGPtr compiled, Fixes fixes) {
    CheckResult result;
    result.file = shownAs;
    result.schema = schema;
    result.table = zeroTable();
    TablePtr scratch = zeroTable(); // as the table is before the load: both zero
    // zeroTable() reports a failed allocation with null; this turns it into an exception before
    // either table is used.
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
    // The options hold plain pointers to the recorder, the scratch table and the record of writes,
    // all locals of this function that live until the load has returned.
    options.observer = &recorder;
    options.everyProblem = true;
    options.scratch = scratch.get();
    options.compiledSchema = compiled;
    qvparse::TableWrites written;
    options.written = &written;
    result.status = qvparse::loadEvtCusWith(result.table.get(), path.c_str(), options);
    // The length is bounded by the array, so a message that fills it without a terminator is still
    // read within its limits.
    result.errMsg.assign(result.table->errMsg, strnlen(result.table->errMsg, sizeof result.table->errMsg));
    result.problems = recorder.problems();
    result.document = recorder.document();
    result.customized = customizedIn(*result.table);
    // The table's deleter gets the load's record of what was written; the scratch's deleter gets
    // it too, along with whether the scratch was used at all.
    result.table.get_deleter().written = written;
    // The load writes into the scratch only when it refuses the document.
    scratch.get_deleter() = FreeTable{result.status != EVTCUS_OK, written};
    return result;
}

// The full check: one load with its problems and fixes, then keepProvenFixes() on the result with
// the same compiled schema the load was given.
CheckResult checkDocument(const std::string &path, const std::string &shownAs, const SchemaChoice &schema,
                          xmlRelaxNGPtr compiled, Fixes fixes) {
    CheckResult result = checkOnce(path, shownAs, schema, compiled, fixes);
    keepProvenFixes(result, compiled);
    return result;
}

} // namespace evtcus
