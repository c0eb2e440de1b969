// What the schema says of a document: libxml2's structured validation errors with their
// elements, and the element and attribute names the schema allows at each place.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace evtcus {

struct SchemaError {
    const xmlNode *node; // the element libxml2 names; never null
    std::string message; // libxml2's, one line
};

// Every validity error of doc against the schema at path, in the order libxml2 reports
// them; empty when the schema cannot be compiled.
std::vector<SchemaError> schemaErrors(const std::string &schemaPath, xmlDocPtr doc);

// libxml2's first complaint about the schema at path when it does not compile; nullopt
// when it compiles.
std::optional<std::string> schemaCompileError(const std::string &schemaPath);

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
    // What the schema allows in element; nullopt when the element itself is not allowed
    // where it stands (or the schema cannot be read).
    std::optional<Allowed> inside(const xmlNode *element) const;
    // What the schema allows where element stands: its parent's children.
    std::optional<Allowed> around(const xmlNode *element) const;

  private:
    const xmlNode *definition(const xmlNode *element) const;
    Allowed allowedIn(const xmlNode *definition) const;

    xmlDocPtr schema_;
};

// "a, b or c" (or "and")
std::string listed(const std::vector<std::string> &names, const char *conjunction);

} // namespace evtcus
