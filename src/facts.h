// The one header of the library's internals that its tools include: loads with an observer
// that hears every problem as a fact with its place, and the vocabulary, limits and schema
// location those facts refer to, and the fixes the library makes for them (qvparseXML_fixes).
//
// The names tools may use, and nothing else of qvparse:
// - a load: loadEvtCusWith, LoadOptions, LoadObserver (its problem() is the one channel of
//   facts), PlaceBook (its places and spans), ByteSpan, TableWrites, clearWritten,
//   compileSchemaForLoads;
// - a fact: ProblemFact, ProblemKind, kindInfo, kProblemKinds, schemaRulesToo, XmlErrorFact,
//   SourcePlace, SourceSpan, PlaceRole, Slot, SlotKind, kMostNearest; a fact's status, level,
//   deciding mark and explained mark are the loader's and are shown as they are;
// - where values stand and their limits: ValuePlace, ValueKind, kValuePlaces, valuePlaceOf,
//   the k... places (kEventClass, kEventCode, kClassId, kSeverityLevel, kLogLocation,
//   kEventSeverity, kEventLog, kEventId), kFirstRefusedCode, kLowestDecimalId,
//   kHighestDecimalId, kMostHexDigits, kMaxEntityReferences, kMaxExpandedBytes;
// - the vocabulary: Vocabulary, EvtNameId, evtClassTable, evtSeverityTable,
//   evtLogLocationTable, getEvtClassId, getEvtClassName, getEvtLogLocationId, knownKeyword,
//   nearestKeywords; the wrong-case rule: equalIgnoringCase, differOnlyInCase, asciiLower;
// - numbers and texts: parseNumStr, readsAsHex, decimalShaped, hexWraps, plainNumber,
//   PlainNumber, NumberSlip, wholeCharacterPrefix, encodingToWrite, hasLatin1Form,
//   nextCharacter, invisibleName, isInvisible, isCombiningMark, composedLatin1, decimalDigit;
//   keywordAdvice, KeywordAdvice, KeywordSlip, keywordNumbered;
// - the schema: getSchemaPath, kPathBufSize, kSchemaFileName, SchemaNames, caseSlip,
//   OwnedDoc, OwnedRelaxNG and the other owners of xml/owned.h;
// - fixes (qvparse::fix, tools only): Fix, TextSpan, TextEdit, DocumentText, Encoding,
//   separate, mayHaveFix, fixesFor, namespaceRemoval, attributeRemoval, Typographic,
//   typographic, Findings, Reload, Candidate, prove, mends, Applied, applyTogether.
#pragma once

#include "fix/make.h"
#include "fix/prove.h"
#include "fix/typographic.h"
#include "load/expansion.h"
#include "load/options.h"
#include "load/place_book.h"
#include "text/case.h"
#include "text/characters.h"
#include "text/utf8_cut.h"
#include "xml/encoding_names.h"
#include "load/problems.h"
#include "load/value_places.h"
#include "load/number_forms.h"
#include "load/values.h"
#include "qvparseXML.h"
#include "validate/schema.h"
#include "validate/schema_names.h"
#include "vocab/tables.h"
#include "version.h"
#include "vocab/keyword_slips.h"
#include "vocab/vocab.h"
#include "xml/owned.h"

namespace qvparse {

// The schema file compiled once for many loads (LoadOptions::compiledSchema), with libxml2's
// messages kept from the calling thread's handlers; empty when it does not compile or when
// compiling it said anything, which each load then says in its own text.
OwnedRelaxNG compileSchemaForLoads(const char *schemaPath);

} // namespace qvparse
