// Test helpers: temporary folders and documents, the permissive schema, heap tables, and
// loads against the test's schema. Everything they create is removed again when they go.
#include "support/loading.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>

#include "load/options.h"

namespace qvtest {

namespace fs = std::filesystem;

namespace {
// Top of a chain linked through previous_, used by load() when the caller names no schema. Null
// means no SchemaFolder is alive.
const SchemaFolder *newestSchema = nullptr;
}

TempDir::TempDir() {
    static std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Fixed-width names: libxml2 makes the same allocations for every folder, which
        // the allocation-failure sweep relies on.
        std::ostringstream name;
        name << "qvparse-" << std::hex << std::setw(16) << std::setfill('0') << rng();
        fs::path candidate = fs::temp_directory_path() / name.str();
        // False means the folder already exists, so another name is tried; other failures throw
        // from here.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for file system errors, which a destructor
    // must not let out.
    fs::remove_all(path_, ec);
}

// Binary mode keeps line feeds as given. The stream is closed on return, before the caller can
// open the path.
fs::path TempDir::write(const std::string &name, const std::string &content) const {
    fs::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

// Accepts any element with any attributes, text and nested elements, so a well-formed document
// gets past validation and the loader's own rules are what is tested.
const char kPermissiveSchema[] = R"(<grammar xmlns="http://relaxng.org/ns/structure/1.0">
  <start><ref name="any"/></start>
  <define name="any">
    <element><anyName/>
      <zeroOrMore><choice><attribute><anyName/></attribute><text/><ref name="any"/></choice></zeroOrMore>
    </element>
  </define>
</grammar>
)";

// dir_ must be initialised before file_, since the schema is written into that folder here.
SchemaFolder::SchemaFolder(const std::string &schemaText)
    : file_(dir_.write("event_TALVO.rng", schemaText).string()), previous_(newestSchema) {
    newestSchema = this;
}

// Folders must go in the reverse order of their creation, as locals do; otherwise newestSchema
// would point to one already gone.
SchemaFolder::~SchemaFolder() { newestSchema = previous_; }

void TableDeleter::operator()(EvtCusTable *t) const { ::operator delete(t); }

// Raw storage without a constructor call, so every byte holds fill. TableDeleter therefore
// releases it with the matching operator delete.
TablePtr makeTable(std::uint8_t fill) {
    auto *t = static_cast<EvtCusTable *>(::operator new(sizeof(EvtCusTable)));
    std::memset(t, fill, sizeof *t);
    return TablePtr(t);
}

bool onlyErrMsgChanged(const EvtCusTable &after, const EvtCusTable &before) {
    const auto *a = reinterpret_cast<const unsigned char *>(&after);
    const auto *b = reinterpret_cast<const unsigned char *>(&before);
    const std::size_t msg = offsetof(EvtCusTable, errMsg);
    const std::size_t rest = msg + sizeof after.errMsg;
    // Compares what lies before and after errMsg byte by byte, reserved fields included.
    return std::memcmp(a, b, msg) == 0 && std::memcmp(a + rest, b + rest, sizeof after - rest) == 0;
}

std::uint32_t loadWithSchema(EvtCusTable *table, const fs::path &path, const char *schemaFile) {
    // Without a schema file the public entry point is used and no option is set.
    if (!schemaFile)
        return loadEvtCus(table, path.string().c_str());
    qvparse::LoadOptions options;
    options.schemaFile = schemaFile;
    return qvparse::loadEvtCusWith(table, path.string().c_str(), options);
}

std::uint32_t load(EvtCusTable *table, const fs::path &path) {
    return loadWithSchema(table, path, newestSchema ? newestSchema->file().c_str() : nullptr);
}

std::uint32_t load(EvtCusTable *table, const char *path) { return load(table, fs::path(path)); }

std::uint32_t loadText(EvtCusTable *table, const std::string &document) {
    TempDir dir;
    // The folder is removed only after load has returned, so the document exists just for that one
    // call.
    return load(table, dir.write("doc.xml", document));
}

// The body goes in unescaped, so tests can pass markup and entity references.
std::uint32_t loadBody(EvtCusTable *table, const std::string &body) {
    return loadText(table, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<eventCustomization>" + body +
                               "</eventCustomization>\n");
}

fs::path fixture(const std::string &name) { return fs::path(QVPARSEXML_TEST_DATA) / name; }

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace qvtest
