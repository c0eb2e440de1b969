// Finding the agent's RelaxNG schema file through its machine setting, and validating a
// parsed document against a schema file. Always leaves a usable schema path in the buffer.
#pragma once

#include <libxml/relaxng.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>

#include "diag/diag.h"
#include "xml/owned.h"

namespace qvparse {

inline constexpr std::size_t kPathBufSize = 256;
inline constexpr const char kSchemaFileName[] = "event_TALVO.rng";

// The folder from the setting joined with the file name; the bare file name when the
// setting cannot be read or the joined path would not fit.
void getSchemaPath(char (&buffer)[kPathBufSize]);

// The join and fallback behind getSchemaPath for a folder the setting gave (nullptr: the
// setting could not be read).
void schemaPathFromFolder(const char *folder, char (&buffer)[kPathBufSize]);

// Compiles the schema at schemaPath and validates doc against it: EVTCUS_OK,
// EVTCUS_ERR_XML when no schema comes out, EVTCUS_ERR_INVALID when doc does not conform.
// The RelaxNG parser's and validator's messages are gathered in messages; libxml2's
// generic errors go wherever the calling thread routes them.
//
// complaints, when given, hears each of the validator's complaints about a document that
// does not conform with its element and libxml2's whole structured error (domain, code,
// the names it gives, its message), in the same pass as the messages.
struct SchemaComplaints {
    virtual void complaint(const xmlNode *element, const xmlError &error) = 0;

  protected:
    ~SchemaComplaints() = default;
};
std::uint32_t validateDocument(const char *schemaPath, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints = nullptr);

// The two halves of validateDocument, for a caller that validates many documents against
// one schema: the compiled schema (empty when none comes out), and a
// validation against it. A compiled schema is only read while validating, so threads may
// share one, each validation with its own context.
OwnedRelaxNG compileSchemaFile(const char *schemaPath, Diag &messages);
std::uint32_t validateCompiled(xmlRelaxNGPtr schema, xmlDocPtr doc, Diag &messages,
                               SchemaComplaints *complaints = nullptr);

} // namespace qvparse
