// Puts a RelaxNG schema's modules in place before libxml2 compiles it: each include becomes
// the included grammar's content, each externalRef the pattern it refers to.
#include "validate/schema_modules.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "validate/schema_source.h"
#include "xml/owned.h"

namespace qvparse {

namespace {

constexpr char kRelaxNGNs[] = "http://relaxng.org/ns/structure/1.0";

// Modules of modules of ...: a real schema nests a few; each level costs a frame.
constexpr int kDeepestModule = 16;

// Marks the div an include became: its first element is the included grammar's content,
// in which a later include's overrides are looked for, as libxml2 looks into an include.
const int kIncludeMark = 0;

// The files being read, the main schema file outermost.
struct ModuleChain {
    const char *path;
    const ModuleChain *outer;
    int depth;
};

bool placeModules(xmlDocPtr doc, const ModuleChain &chain);

bool isRelaxNG(const xmlNode *node) {
    return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char *>(node->ns->href), kRelaxNGNs) == 0;
}

bool isRelaxNG(const xmlNode *node, const char *name) {
    return isRelaxNG(node) && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

const xmlChar *name(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

OwnedXmlString attribute(const xmlNode *node, const char *attributeName) {
    return OwnedXmlString(xmlGetProp(node, name(attributeName)));
}

// Told through the generic error function, where a load takes it into its text.
template <class... Args>
bool complain(const char *fmt, Args... args) {
    xmlGenericError(xmlGenericErrorContext, fmt, args...);
    return false;
}

// A name attribute as libxml2 compares it: without the blanks around it.
std::string_view trimmed(const xmlChar *text) {
    std::string_view s(reinterpret_cast<const char *>(text));
    const std::size_t from = s.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos)
        return {};
    return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool isAbsolute(const char *href) {
#if defined(_WIN32)
    const bool drive = ((href[0] >= 'a' && href[0] <= 'z') || (href[0] >= 'A' && href[0] <= 'Z')) && href[1] == ':';
    return isSeparator(href[0]) || drive;
#else
    return isSeparator(href[0]);
#endif
}

// The module's path: href as written when it is absolute, else beside the file naming it.
OwnedXmlString modulePath(const char *including, const char *href) {
    if (isAbsolute(href))
        return OwnedXmlString(xmlStrdup(name(href)));
    std::size_t folder = std::strlen(including);
    while (folder > 0 && !isSeparator(including[folder - 1]))
        --folder;
    OwnedXmlString path(xmlStrndup(name(including), static_cast<int>(folder)));
    return path ? OwnedXmlString(xmlStrcat(path.release(), name(href))) : nullptr;
}

// The next node of a walk in document order below top, into node's children only when
// descend says so.
xmlNodePtr nextInWalk(xmlNodePtr node, xmlNodePtr top, bool descend) {
    if (descend && node->children)
        return node->children;
    for (; node && node != top; node = node->parent)
        if (node->next)
            return node->next;
    return nullptr;
}

// Removes from a grammar's content (the nodes from first on) its start elements (no name)
// or its definitions of name, inside its divs too and inside the content of the modules
// it includes (not their overrides): the override rule of include. True when one was found.
bool removeOverridden(xmlNodePtr first, const xmlChar *overridden) {
    bool found = false;
    for (xmlNodePtr node = first, next; node; node = next) {
        next = node->next;
        bool remove = false;
        if (node->_private == &kIncludeMark) {
            const xmlNodePtr content = xmlFirstElementChild(node);
            found = (content && removeOverridden(content->children, overridden)) || found;
        } else if (isRelaxNG(node, "div")) {
            found = removeOverridden(node->children, overridden) || found;
        } else if (!overridden) {
            remove = isRelaxNG(node, "start");
        } else if (isRelaxNG(node, "define")) {
            const OwnedXmlString defined = attribute(node, "name");
            remove = defined && trimmed(defined.get()) == trimmed(overridden);
        }
        if (remove) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
            found = true;
        }
    }
    return found;
}

// Applies the include's own start and definitions over the included grammar's.
bool applyOverrides(const xmlNode *include, xmlNodePtr grammar, const char *path) {
    for (const xmlNode *child = include->children; child; child = child->next) {
        if (isRelaxNG(child, "start")) {
            if (!removeOverridden(grammar->children, nullptr))
                return complain("xmlRelaxNG: include %s has a start but not the included grammar\n", path);
        } else if (isRelaxNG(child, "define")) {
            const OwnedXmlString defined = attribute(child, "name");
            if (!defined)
                return complain("xmlRelaxNG: include %s has define without name\n", path);
            if (!removeOverridden(grammar->children, defined.get()))
                return complain("xmlRelaxNG: include %s has a define %s but not the included grammar\n", path,
                                reinterpret_cast<const char *>(defined.get()));
        }
    }
    return true;
}

// The datatype library a data or value element has in its own file: its own, else the
// nearest ancestor's up to top; libxml2 passes over what a div names. "" (the built-in
// types) when none names one.
OwnedXmlString libraryIn(const xmlNode *node, const xmlNode *top) {
    for (const xmlNode *at = node; at && at->type == XML_ELEMENT_NODE; at = at->parent) {
        if (!isRelaxNG(at, "div"))
            if (OwnedXmlString library = attribute(at, "datatypeLibrary"))
                return library;
        if (at == top)
            break;
    }
    return OwnedXmlString(xmlStrdup(name("")));
}

// Each data and value element below top names its datatype library itself, as its own file
// gave it: where the module is put, the including file's libraries do not reach it.
void fixLibraries(xmlNodePtr top) {
    for (xmlNodePtr node = top; node;) {
        const bool relaxNG = isRelaxNG(node);
        if ((isRelaxNG(node, "data") || isRelaxNG(node, "value")) && !xmlHasProp(node, name("datatypeLibrary")))
            if (const OwnedXmlString library = libraryIn(node, top))
                xmlSetProp(node, name("datatypeLibrary"), library.get());
        node = nextInWalk(node, top, relaxNG);
    }
}

// libxml2 copies no node's _private: the marks of the includes a module had go over by
// hand, node for node, so that an include of this module still finds their content.
void copyMarks(xmlNodePtr original, xmlNodePtr copy) {
    for (xmlNodePtr from = original, to = copy; from && to;) {
        to->_private = from->_private == &kIncludeMark ? from->_private : nullptr;
        const bool descend = from->type == XML_ELEMENT_NODE;
        from = nextInWalk(from, original, descend);
        to = nextInWalk(to, copy, descend);
    }
}

// A module's root copied into the referring document, with what it inherited in its own
// file: its datatype libraries, and the ns the reference gave when it names none.
xmlNodePtr copyRoot(xmlNodePtr root, const xmlNode *reference) {
    fixLibraries(root);
    xmlNodePtr copy = xmlDocCopyNode(root, reference->doc, 1);
    if (!copy)
        return nullptr;
    copyMarks(root, copy);
    if (!xmlHasProp(copy, name("ns")))
        if (const OwnedXmlString ns = attribute(reference, "ns"))
            xmlSetProp(copy, name("ns"), ns.get());
    return copy;
}

// The include becomes a <div> holding the included grammar's content (its root copied and
// renamed, so that its declarations and ns stay in force), then the include's own
// children, which keep the include's declarations, ns and datatype library.
xmlNodePtr placeInclude(xmlNodePtr include, xmlNodePtr root, const char *path) {
    if (!isRelaxNG(root, "grammar")) {
        complain("xmlRelaxNG: included document %s root is not a grammar\n", path);
        return nullptr;
    }
    if (!applyOverrides(include, root, path))
        return nullptr;
    xmlNodePtr content = copyRoot(root, include);
    xmlNodePtr div = content ? xmlNewDocNode(include->doc, include->ns, name("div"), nullptr) : nullptr;
    if (!div) {
        xmlFreeNode(content);
        return nullptr;
    }
    xmlNodeSetName(content, name("div"));
    div->_private = const_cast<int *>(&kIncludeMark);
    div->nsDef = include->nsDef;
    include->nsDef = nullptr;
    if (const OwnedXmlString ns = attribute(include, "ns"))
        xmlSetProp(div, name("ns"), ns.get());
    const OwnedXmlString library = attribute(include, "datatypeLibrary");
    xmlAddChild(div, content);
    while (xmlNodePtr child = include->children) {
        xmlUnlinkNode(child);
        if (library && isRelaxNG(child) && !xmlHasProp(child, name("datatypeLibrary")))
            xmlSetProp(child, name("datatypeLibrary"), library.get());
        xmlAddChild(div, child);
    }
    return div;
}

// The module a reference names, read and with its own modules in place.
OwnedDoc readModule(const char *path, const ModuleChain &chain) {
    for (const ModuleChain *c = &chain; c; c = c->outer)
        if (std::strcmp(c->path, path) == 0) {
            complain("I/O error : schema module \"%s\" includes itself\n", path);
            return nullptr;
        }
    if (chain.depth >= kDeepestModule) {
        complain("I/O error : schema module \"%s\" nests more than %d modules deep\n", path, kDeepestModule);
        return nullptr;
    }
    OwnedDoc module(readSchemaFile(path));
    const ModuleChain inner{path, &chain, chain.depth + 1};
    if (module && !placeModules(module.get(), inner))
        module.reset();
    return module;
}

// Replaces the include or externalRef with what its module gives; the replacement, or
// nullptr when the module cannot be had.
xmlNodePtr placeModule(xmlNodePtr reference, const char *href, const ModuleChain &chain) {
    if (namesUrl(href)) {
        complain("I/O error : \"%s\" is a URL, not a file\n", href);
        return nullptr;
    }
    const OwnedXmlString path = modulePath(chain.path, href);
    const char *modulePathText = path ? reinterpret_cast<const char *>(path.get()) : nullptr;
    const OwnedDoc module = modulePathText ? readModule(modulePathText, chain) : nullptr;
    xmlNodePtr root = module ? xmlDocGetRootElement(module.get()) : nullptr;
    if (!root)
        return nullptr;
    xmlNodePtr placed = isRelaxNG(reference, "include") ? placeInclude(reference, root, modulePathText)
                                                         : copyRoot(root, reference);
    if (!placed)
        return nullptr;
    xmlReplaceNode(reference, placed);
    xmlFreeNode(reference);
    return placed;
}

// Every include and externalRef with an href in doc, in document order; what a module
// brings has its own modules in place already. Elements of other namespaces are passed
// over whole, as libxml2 drops them unread.
bool placeModules(xmlDocPtr doc, const ModuleChain &chain) {
    const auto top = reinterpret_cast<xmlNodePtr>(doc);
    for (xmlNodePtr node = doc->children; node;) {
        bool descend = isRelaxNG(node);
        if (descend && (isRelaxNG(node, "include") || isRelaxNG(node, "externalRef"))) {
            if (const OwnedXmlString href = attribute(node, "href")) {
                node = placeModule(node, reinterpret_cast<const char *>(href.get()), chain);
                if (!node)
                    return false;
                descend = false;
            }
        }
        node = nextInWalk(node, top, descend);
    }
    return true;
}

} // namespace

bool placeSchemaModules(xmlDocPtr schema, const char *path) {
    const ModuleChain chain{path, nullptr, 0};
    return placeModules(schema, chain);
}

} // namespace qvparse
