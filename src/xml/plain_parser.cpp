// Builds parser contexts that ignore the thread's parser defaults, and parses through them.
// Whatever it changes of the calling thread's libxml2 state, it puts back before returning.
#include "xml/plain_parser.h"

#include "load/places.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>

namespace qvparse {

namespace {

// Sets the calling thread's entity-debugging switch for its lifetime, then puts it back.
class DebugEntitiesOff {
  public:
    DebugEntitiesOff() : saved_(xmlParserDebugEntities) { xmlParserDebugEntities = 0; }
    ~DebugEntitiesOff() { xmlParserDebugEntities = saved_; }
    DebugEntitiesOff(const DebugEntitiesOff &) = delete;
    DebugEntitiesOff &operator=(const DebugEntitiesOff &) = delete;

  private:
    int saved_;
};

} // namespace

OwnedParserCtxt newPlainParserCtxt() {
    OwnedParserCtxt parser(xmlNewParserCtxt());
    if (!parser || !parser->sax)
        return nullptr;
    xmlParserCtxt &ctxt = *parser;
    xmlSAXVersion(ctxt.sax, 2);
    ctxt.options = 0;
    ctxt.keepBlanks = 1;
    ctxt.replaceEntities = 0;
    ctxt.loadsubset = 0;
    ctxt.validate = 0;
    ctxt.pedantic = 0;
    ctxt.linenumbers = 1;
    return parser;
}

namespace {

// The watch keeps its batches on the stack while the parse runs: only a parse somebody
// listens to pays for them, an agent's load on a small thread stack does not.
[[gnu::noinline]] xmlDocPtr readWatched(xmlParserCtxtPtr parser, xmlInputReadCallback read, void *input,
                                        const char *url, int options, LoadObserver *placesTo) {
    PlaceWatch places(parser, placesTo, read, input);
    return xmlCtxtReadIO(parser, places.read(), nullptr, places.readContext(), url, nullptr, options);
}

} // namespace

OwnedDoc readPlain(xmlInputReadCallback read, void *input, const char *url, int options,
                   LoadObserver *placesTo, AttributeScan *attributesTo, ParseBudget *budget) {
    const OwnedParserCtxt parser = newPlainParserCtxt();
    if (!parser)
        return nullptr;
    const DebugEntitiesOff quiet;
    const ParseGuard guard(parser.get(), attributesTo, budget);
    if (placesTo)
        return OwnedDoc(readWatched(parser.get(), read, input, url, options, placesTo));
    return OwnedDoc(xmlCtxtReadIO(parser.get(), read, nullptr, input, url, nullptr, options));
}

} // namespace qvparse
