// The element and attribute names the schema allows at each place of a document, read
// from the schema file itself: the loader names what the validator refused with them.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvparse {

// Names the schema allows where an element stands: read from the schema file's element
// and attribute definitions (refs followed), so the tool holds no list of its own.
class SchemaNames {
  public:
    explicit SchemaNames(const std::string &schemaPath);
    ~SchemaNames();
    SchemaNames(const SchemaNames &) = delete;
    SchemaNames &operator=(const SchemaNames &) = delete;

    struct Allowed {
        std::vector<std::string> attributes;
        std::vector<std::string> children;
    };
    // What the schema allows in element; null when the element itself is not allowed where
    // it stands (or the schema cannot be read). Lives as long as this object.
    const Allowed *inside(const xmlNode *element) const;
    // Reads element as if it were named name from now on: what is inside an element whose
    // name is in the wrong case is measured as if it were right.
    void rename(const xmlNode *element, std::string name) {
        renamed_[element] = std::move(name);
        ofElement_.clear();
    }

    // What the schema allows where element stands: its parent's children.
    const Allowed *around(const xmlNode *element) const;

  private:
    const xmlNode *definition(const xmlNode *element) const;
    const xmlNode *definitionOf(const xmlNode *element) const;
    const Allowed &allowedIn(const xmlNode *definition) const;

    std::string elementName(const xmlNode *element) const;

    xmlDocPtr schema_;
    std::map<const xmlNode *, std::string> renamed_;
    // What the schema file says depends only on the definition and the name: a document's
    // elements ask the same few questions again and again.
    mutable std::map<std::pair<const xmlNode *, std::string>, const xmlNode *> definitions_;
    mutable std::map<const xmlNode *, Allowed> allowed_;
    // Each element of the document, measured once: its definition (null: none).
    mutable std::unordered_map<const xmlNode *, const xmlNode *> ofElement_;
};

// The name in allowed that name differs from only in case.
std::optional<std::string> caseSlip(std::string_view name, const std::vector<std::string> &allowed);

} // namespace qvparse
