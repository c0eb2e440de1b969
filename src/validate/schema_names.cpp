// The allowed names read from the schema's own element definitions (refs followed). Reads
// the schema file once, as the compiler does; changes no libxml2 setting.
#include "validate/schema_names.h"


#include <cstring>
#include <set>

#include "diag/route.h"
#include "text/case.h"
#include "validate/schema_source.h"

namespace qvparse {

namespace {

// Walks the schema tree in step with a document: an element's definition is searched for inside
// its parent's definition, and the root element's inside the grammar's start pattern. inside and
// around turn the definition found into lists of allowed names, and caseSlip picks from such a
// list. The const methods fill three caches keyed by node address, so the document's nodes must
// stay in place while the object is in use, and calls from several threads on one object need a
// lock.
constexpr const char kRelaxNgNamespace[] = "http://relaxng.org/ns/structure/1.0";

// The node type is tested first because child lists also hold text and comments; an element of the
// same name in another namespace does not count.
bool isRng(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && node->ns && std::strcmp(reinterpret_cast<const char *>(node->ns->href), kRelaxNgNamespace) == 0 &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The name attribute without surrounding white space, or an empty string when it is absent. For "
// a " first and last are both 1, so substr(1, 1) gives "a".
std::string nameOf(const xmlNode *node) {
    xmlChar *name = xmlGetProp(node, BAD_CAST "name");
    std::string s = name ? reinterpret_cast<const char *>(name) : "";
    xmlFree(name);
    std::size_t first = s.find_first_not_of(" \t\r\n");
    std::size_t last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// With a null grammar the loop never starts and the answer is null; of several defines with one
// name, the first wins.
const xmlNode *defineNamed(const xmlNode *grammar, const std::string &name) {
    for (const xmlNode *n = grammar ? grammar->children : nullptr; n; n = n->next)
        if (isRng(n, "define") && nameOf(n) == name)
            return n;
    return nullptr;
}

// The element definitions and attribute names directly inside a pattern, through refs,
// without entering nested element definitions.
void collect(const xmlNode *grammar, const xmlNode *pattern, std::vector<const xmlNode *> &elements,
             std::vector<std::string> &attributes, std::set<std::string> &followed) {
    for (const xmlNode *n = pattern->children; n; n = n->next) {
        if (isRng(n, "element")) {
            elements.push_back(n);
        } else if (isRng(n, "attribute")) {
            attributes.push_back(nameOf(n));
        } else if (isRng(n, "ref")) {
            const std::string name = nameOf(n);
            // followed is shared by the whole walk, so a define that refers back to itself ends
            // the recursion, and one referred to twice adds its names once.
            if (const xmlNode *define = defineNamed(grammar, name); define && followed.insert(name).second)
                collect(grammar, define, elements, attributes, followed);
        } else if (n->type == XML_ELEMENT_NODE) {
            // Wrappers such as choice, optional or group allow nothing by themselves; what they
            // hold counts as if it stood directly in the pattern.
            collect(grammar, n, elements, attributes, followed);
        }
    }
}

const xmlNode *grammarOf(xmlDocPtr schema) {
    const xmlNode *root = schema ? xmlDocGetRootElement(schema) : nullptr;
    return root && isRng(root, "grammar") ? root : nullptr;
}

} // namespace

namespace {

// Read as the compiler reads it; a complaint about the file is the compiler's to make, not
// this reader's, and goes nowhere.
xmlDocPtr readQuietly(const std::string &schemaPath) {
    Diag unread;
    const ErrorRoute route(unread);
    return readSchemaDocument(schemaPath.c_str());
}

} // namespace

SchemaNames::SchemaNames(const std::string &schemaPath) : schema_(readQuietly(schemaPath)) {}

// Every cached definition points into this tree, so none may be used after this; a schema that was
// not read is null, which xmlFreeDoc accepts.
SchemaNames::~SchemaNames() { xmlFreeDoc(schema_); }

const SchemaNames::Allowed &SchemaNames::allowedIn(const xmlNode *definition) const {
    if (const auto known = allowed_.find(definition); known != allowed_.end())
        return known->second;
    // A std::map keeps its entries in place as others are added, so this reference, and the
    // address inside hands out, stay valid until the object is destroyed.
    Allowed &allowed = allowed_[definition];
    std::vector<const xmlNode *> elements;
    std::set<std::string> followed;
    collect(grammarOf(schema_), definition, elements, allowed.attributes, followed);
    std::set<std::string> seen;
    // The same name may be defined in several branches: definitions named a, b, a give the
    // children a, b, in order of first appearance.
    for (const xmlNode *e : elements)
        if (seen.insert(nameOf(e)).second)
            allowed.children.push_back(nameOf(e));
    return allowed;
}

// Every element asks through its ancestors: each is looked up once for the document.
const xmlNode *SchemaNames::definition(const xmlNode *element) const {
    if (const auto known = ofElement_.find(element); known != ofElement_.end())
        return known->second;
    // definitionOf comes back here for the parent and may add entries to ofElement_, so the result
    // is stored only afterwards, with no iterator held across the call. A null result is stored
    // too and is not searched for again.
    const xmlNode *found = definitionOf(element);
    ofElement_.emplace(element, found);
    return found;
}

const xmlNode *SchemaNames::definitionOf(const xmlNode *element) const {
    const xmlNode *grammar = grammarOf(schema_);
    if (!grammar || !element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    const xmlNode *context = nullptr;
    // An element inside a parent without a definition has none either, so one unknown element
    // makes everything below it unknown.
    if (element->parent && element->parent->type == XML_ELEMENT_NODE) {
        context = definition(element->parent);
        if (!context)
            return nullptr;
    } else {
        for (const xmlNode *n = grammar->children; n && !context; n = n->next)
            if (isRng(n, "start"))
                context = n;
        if (!context)
            return nullptr;
    }
    // The null entry goes in before the search, so a name not found in this context is remembered
    // as well. As the name is part of the key, entries stay right after rename, which clears only
    // ofElement_.
    auto [known, added] = definitions_.try_emplace({context, elementName(element)}, nullptr);
    if (!added)
        return known->second;
    std::vector<const xmlNode *> elements;
    std::vector<std::string> attributes;
    std::set<std::string> followed;
    collect(grammar, context, elements, attributes, followed);
    for (const xmlNode *e : elements)
        if (nameOf(e) == known->first.second)
            return known->second = e;
    return nullptr;
}

std::string SchemaNames::elementName(const xmlNode *element) const {
    const auto it = renamed_.find(element);
    return it != renamed_.end() ? it->second : reinterpret_cast<const char *>(element->name);
}

const SchemaNames::Allowed *SchemaNames::inside(const xmlNode *element) const {
    const xmlNode *d = definition(element);
    return d ? &allowedIn(d) : nullptr;
}

// The root element has no parent element, so there is no list for it.
const SchemaNames::Allowed *SchemaNames::around(const xmlNode *element) const {
    if (!element->parent || element->parent->type != XML_ELEMENT_NODE)
        return nullptr;
    return inside(element->parent);
}

// Gives the schema's spelling, not the one passed in; the first match in the list wins.
std::optional<std::string> caseSlip(std::string_view name, const std::vector<std::string> &allowed) {
    for (const std::string &a : allowed)
        if (differOnlyInCase(a, name))
            return a;
    return std::nullopt;
}

} // namespace qvparse
