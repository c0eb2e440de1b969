// Owning handles for the libxml2 objects a call creates, for the library, its tools and its
// tests alike: each is freed with its own free function, exactly once, on every path.
#pragma once

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlschemas.h>

#include <memory>

namespace qvparse {

template <class T, void (*Free)(T *)>
struct XmlFree {
    void operator()(T *object) const { Free(object); }
};

template <class T, void (*Free)(T *)>
using XmlOwned = std::unique_ptr<T, XmlFree<T, Free>>;

using OwnedDoc = XmlOwned<xmlDoc, xmlFreeDoc>;
using OwnedParserCtxt = XmlOwned<xmlParserCtxt, xmlFreeParserCtxt>;
using OwnedRelaxNG = XmlOwned<xmlRelaxNG, xmlRelaxNGFree>;
using OwnedRelaxNGParserCtxt = XmlOwned<xmlRelaxNGParserCtxt, xmlRelaxNGFreeParserCtxt>;
using OwnedRelaxNGValidCtxt = XmlOwned<xmlRelaxNGValidCtxt, xmlRelaxNGFreeValidCtxt>;
using OwnedXmlSchema = XmlOwned<xmlSchema, xmlSchemaFree>;
using OwnedXmlSchemaParserCtxt = XmlOwned<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using OwnedXmlSchemaValidCtxt = XmlOwned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;

// A string libxml2 made (xmlGetProp, xmlNodeListGetString, xmlDocDumpMemory). xmlFree is
// a variable holding the process's allocator, so it is read when the string goes.
struct XmlStringFree {
    void operator()(xmlChar *text) const { xmlFree(text); }
};
using OwnedXmlString = std::unique_ptr<xmlChar, XmlStringFree>;

} // namespace qvparse
