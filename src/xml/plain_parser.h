// A parser context of the call's own that nothing the agent set steers: exactly the options
// the library asks for and libxml2's standard SAX2 handlers, whatever the thread's defaults.
#pragma once

#include <libxml/parser.h>

#include "load/parse_guard.h"
#include "load/options.h"
#include "xml/owned.h"

namespace qvparse {

// xmlNewParserCtxt copies the calling thread's parser defaults (xmlKeepBlanksDefault,
// xmlSubstituteEntitiesDefault, xmlLoadExtDtdDefaultValue, xmlDoValidityCheckingDefaultValue,
// xmlPedanticParserDefault and the xmlThrDef... values new threads start from) into the
// context's flags and option bits, and swaps in a whitespace-dropping SAX callback.
// xmlCtxtReadIO resets only some of them: with the agent's xmlSubstituteEntitiesDefault(1)
// an external parameter entity was read from disk. This context has all of them cleared
// and libxml2's standard SAX2 handlers; nullptr when it cannot be allocated.
OwnedParserCtxt newPlainParserCtxt();

// Parses what read(input, ...) delivers through a plain context with options. url names
// the document in messages and is the base its relative references resolve against. The
// thread's entity-debugging switch (xmlParserDebugEntities, which would print into the
// call's text) is off during the parse and put back after.
// placesTo, when given, hears the parser's errors, and its book of places, when it has
// one, learns where the parser saw each element (see load/places.h).
// attributesTo, when given, is refused when an entity's text holds a start tag of too
// many attributes, and budget grows with every node; past either the parse stops (see
// load/parse_guard.h).
OwnedDoc readPlain(xmlInputReadCallback read, void *input, const char *url, int options,
                   LoadObserver *placesTo = nullptr, AttributeScan *attributesTo = nullptr,
                   ParseBudget *budget = nullptr);

} // namespace qvparse
