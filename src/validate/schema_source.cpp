// Reads the schema file into a document for the RelaxNG compiler, refusing URLs.
// Never asks the network: a URL is refused before libxml2 sees it, and the parse is NONET.
#include "validate/schema_source.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include "platform/document.h"
#include "validate/schema_modules.h"
#include "xml/open_complaint.h"
#include "xml/owned.h"
#include "xml/plain_parser.h"

namespace qvparse {

namespace {

constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isSchemeChar(char c) { return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }

// Shortest scheme that is not a drive letter.
constexpr std::size_t kMinSchemeLength = 2;

// Told as libxml2 tells a schema file it cannot open: through the calling thread's generic
// error function, which a load routes into its own text.
bool opened(platform::DocumentFile &file, const char *path) {
    char complaint[kComplaintSize];
    if (!openComplaint(file.open(path), file, path, complaint))
        return true;
    xmlGenericError(xmlGenericErrorContext, "%s", complaint);
    return false;
}

} // namespace

bool namesUrl(std::string_view path) {
    const std::size_t colon = path.find(':');
    if (colon == std::string_view::npos || colon < kMinSchemeLength || !isLetter(path[0]))
        return false;
    for (const char c : path.substr(1, colon - 1))
        if (!isSchemeChar(c))
            return false;
    return true;
}

xmlDocPtr readSchemaFile(const char *path) {
    if (namesUrl(path)) {
        xmlGenericError(xmlGenericErrorContext, "I/O error : \"%s\" is a URL, not a file\n", path);
        return nullptr;
    }
    platform::DocumentFile file;
    if (!opened(file, path))
        return nullptr;
    // The path names the document in libxml2's messages about it.
    return readPlain(platform::DocumentFile::read, &file, path, XML_PARSE_NONET).release();
}

xmlDocPtr readSchemaDocument(const char *path) {
    OwnedDoc schema(readSchemaFile(path));
    if (schema && !placeSchemaModules(schema.get(), path))
        schema.reset();
    return schema.release();
}

} // namespace qvparse
