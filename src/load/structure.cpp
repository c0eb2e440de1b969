// The schema's names against the document's, element by element, each name it refuses told
// with what the schema allows there. Reads the tree and the schema file; writes neither.
#include "load/structure.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "validate/schema_names.h"

namespace qvparse {

namespace {

std::string_view nameOf(const xmlNode *node) { return reinterpret_cast<const char *>(node->name); }

// An attribute's name as its author wrote it, prefix included.
std::string writtenName(const xmlAttr *attribute) {
    // libxml2 keeps the prefix apart from the name, so xsi:type is stored as type. Joined again
    // here, it does not pass for an allowed attribute called type.
    std::string name = reinterpret_cast<const char *>(attribute->name);
    if (attribute->ns && attribute->ns->prefix)
        name = std::string(reinterpret_cast<const char *>(attribute->ns->prefix)) + ":" + name;
    return name;
}

bool holds(const std::vector<std::string> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Walks the tree once, each element before its children. That order matters: one may rename a
// misspelt element in names_, and its children are then measured under the corrected name. Both
// references must outlive the object.
class Measure {
  public:
    Measure(const LoadContext &load, SchemaNames &names) : load_(load), names_(names) {}

    void all(const xmlNode *node) {
        for (; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE) {
                one(node);
                all(node->children);
            }
    }

  private:
    // Only a declaration without a prefix puts the element and its unprefixed descendants
    // in a namespace; a prefixed one declares a prefix and nothing more.
    void defaultNamespace(const xmlNode *node) const {
        for (const xmlNs *ns = node->nsDef; ns; ns = ns->next) {
            // An empty href, as in xmlns="", takes a default namespace away instead of setting
            // one.
            if (ns->prefix || !ns->href || !*ns->href)
                continue;
            ProblemFact fact{ProblemKind::NamespaceDeclared};
            fact.element = node;
            fact.attribute = "xmlns";
            fact.value = std::string_view(reinterpret_cast<const char *>(ns->href));
            // Set here because libxml2 keeps declarations out of the attribute list, where tell
            // would look for xmlns.
            fact.at = load_.placeOf(ns, PlaceRole::Namespace);
            load_.tell(fact);
        }
    }

    void notAllowed(const xmlNode *node, const std::vector<std::string> &allowed,
                    const std::optional<std::string> &meant) const {
        ProblemFact fact{ProblemKind::ElementNotAllowed};
        fact.element = node;
        fact.allowed = allowed;
        if (meant)
            fact.nearest[0] = *meant;
        load_.tell(fact);
    }

    void attributes(const xmlNode *node, const SchemaNames::Allowed &inside) const {
        for (const xmlAttr *a = node->properties; a; a = a->next) {
            const std::string name = writtenName(a);
            if (holds(inside.attributes, name))
                continue;
            ProblemFact fact{ProblemKind::AttributeNotAllowed};
            fact.element = node;
            // Points into name, which ends with this turn of the loop; tell passes the fact on
            // before that.
            fact.attribute = name.c_str();
            fact.allowed = inside.attributes;
            // tell's own search goes by the bare name and would miss a prefixed attribute.
            fact.at = load_.placeOf(a, PlaceRole::Attribute);
            load_.tell(fact);
        }
    }

    void one(const xmlNode *node) {
        defaultNamespace(node);
        const SchemaNames::Allowed *inside = names_.inside(node);
        if (!inside) {
            // Without a list for the surroundings there is nothing to measure against, and the
            // element is passed over; all still visits its children.
            const SchemaNames::Allowed *around = names_.around(node);
            if (!around)
                return;
            const std::optional<std::string> meant = caseSlip(nameOf(node), around->children);
            notAllowed(node, around->children, meant);
            if (!meant)
                return;
            // An Event where event is allowed is told, renamed and then has its attributes checked
            // as event's. A name that is no case slip has already returned.
            names_.rename(node, *meant);
            inside = names_.inside(node);
            if (!inside)
                return;
        }
        attributes(node, *inside);
    }

    const LoadContext &load_;
    SchemaNames &names_;
};

} // namespace

void tellStructure(const LoadContext &load, const char *schemaPath) {
    // Tested before SchemaNames is built, so a plain load does not pay for the schema's names.
    if (!load.report || !schemaPath || !load.doc)
        return;
    SchemaNames names(schemaPath);
    Measure(load, names).all(xmlDocGetRootElement(load.doc));
}

} // namespace qvparse
