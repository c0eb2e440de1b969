// Owning handles for the libxml2 objects a call creates: each is freed with its own free
// function, exactly once, on every path.
#pragma once

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>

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

} // namespace qvparse
