// The library as a guest in the agent's process: after any call the agent's kept RelaxNG
// and XML Schema objects, documents, error handlers, input callbacks and encoding handlers
// work as before, and a structured handler of the agent does not take the call's text.
#include <gtest/gtest.h>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <string>

#include "support/agent_schemas.h"
#include "support/fixtures.h"

namespace {

using qvtest::kValidOrder;
using qvtest::parseAgentDocument;

// The library's calls an agent makes, each on a document that goes through the whole load.
struct Call {
    const char *name;
    std::uint32_t (*run)(const qvtest::SchemaFolder &schema);
    friend std::ostream &operator<<(std::ostream &out, const Call &c) { return out << c.name; }
};

std::uint32_t loadConforming(const qvtest::SchemaFolder &) {
    auto table = qvtest::makeTable();
    return qvtest::loadBody(table.get(), "<language>en</language>");
}

std::uint32_t loadBroken(const qvtest::SchemaFolder &) {
    auto table = qvtest::makeTable();
    return qvtest::loadText(table.get(), "<eventCustomization><language>");
}

std::uint32_t validateDirectly(const qvtest::SchemaFolder &schema) {
    xmlDocPtr doc = parseAgentDocument("<eventCustomization/>");
    char text[1024] = "";
    const std::uint32_t status =
        validateRelaxNG((schema.dir().path() / "event_TALVO.rng").string().c_str(), text, doc);
    xmlFreeDoc(doc);
    return status;
}

// libxml2's generic errors of the call (the schema file cannot be read) stay the call's.
std::uint32_t validateWithoutSchema(const qvtest::SchemaFolder &schema) {
    xmlDocPtr doc = parseAgentDocument("<eventCustomization/>");
    char text[1024] = "";
    const std::uint32_t status = validateRelaxNG((schema.dir().path() / "missing.rng").string().c_str(), text, doc);
    xmlFreeDoc(doc);
    return status;
}

const Call kCalls[] = {{"load", loadConforming},
                       {"load_broken_document", loadBroken},
                       {"validate", validateDirectly},
                       {"validate_without_schema", validateWithoutSchema}};

class Guest : public testing::TestWithParam<Call> {
  protected:
    qvtest::SchemaFolder schema_;
};

TEST_P(Guest, KeptRelaxNGAndXmlSchemasStillValidate) {
    const qvtest::AgentSchemas kept;
    ASSERT_TRUE(kept.ready());
    ASSERT_TRUE(kept.stillValidate());
    GetParam().run(schema_);
    EXPECT_TRUE(kept.stillValidate());
}

// How many messages each of the agent's handlers was given.
struct Heard {
    int generic = 0;
    int structured = 0;
};

void agentGeneric(void *ctx, const char *, ...) { ++static_cast<Heard *>(ctx)->generic; }
void agentStructured(void *ctx, xmlErrorPtr) { ++static_cast<Heard *>(ctx)->structured; }

TEST_P(Guest, AgentsErrorHandlersArePutBackAndHearNothingOfTheCall) {
    Heard generic, structured;
    xmlSetGenericErrorFunc(&generic, agentGeneric);
    xmlSetStructuredErrorFunc(&structured, agentStructured);

    GetParam().run(schema_);

    EXPECT_EQ(xmlGenericError, agentGeneric);
    EXPECT_EQ(xmlGenericErrorContext, &generic);
    EXPECT_EQ(xmlStructuredError, agentStructured);
    EXPECT_EQ(xmlStructuredErrorContext, &structured);
    EXPECT_EQ(generic.generic, 0);
    EXPECT_EQ(structured.structured, 0);

    // Both still fire: the structured one while it is set, the generic one after.
    xmlFreeDoc(parseAgentDocument("<broken>"));
    EXPECT_GT(structured.structured, 0);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeDoc(parseAgentDocument("<broken>"));
    EXPECT_GT(generic.generic, 0);
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

// The agent's "mem:" documents, read through an input callback of its own.
int matchMem(const char *uri) { return std::strncmp(uri, "mem:", 4) == 0; }
struct MemReader {
    const char *text;
    std::size_t at;
};
void *openMem(const char *) { return new MemReader{kValidOrder, 0}; }
int readMem(void *ctx, char *buffer, int len) {
    auto *r = static_cast<MemReader *>(ctx);
    const std::size_t left = std::strlen(r->text) - r->at;
    const std::size_t n = left < static_cast<std::size_t>(len) ? left : static_cast<std::size_t>(len);
    std::memcpy(buffer, r->text + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}
int closeMem(void *ctx) {
    delete static_cast<MemReader *>(ctx);
    return 0;
}

int agentDecode(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
    const int n = *inlen < *outlen ? *inlen : *outlen;
    std::memcpy(out, in, static_cast<std::size_t>(n));
    *inlen = *outlen = n;
    return n;
}

TEST_P(Guest, AgentsInputCallbacksEncodingsAndDocumentsKeepWorking) {
    // An agent sets libxml2 up before adding its callbacks: added first, they would keep
    // libxml2 from registering its own file callbacks, and every later file read would fail.
    xmlInitParser();
    ASSERT_GE(xmlRegisterInputCallbacks(matchMem, openMem, readMem, closeMem), 0);
    // Registered once per process: libxml2 offers no way to take a handler back.
    static const xmlCharEncodingHandlerPtr encoding =
        xmlNewCharEncodingHandler("X-AGENT-PLAIN", agentDecode, agentDecode);
    ASSERT_NE(encoding, nullptr);
    xmlDocPtr kept = parseAgentDocument(kValidOrder);

    GetParam().run(schema_);

    EXPECT_EQ(xmlFindCharEncodingHandler("X-AGENT-PLAIN"), encoding);
    xmlDocPtr viaCallback = xmlReadFile("mem:order", nullptr, XML_PARSE_NONET);
    ASSERT_NE(viaCallback, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(xmlDocGetRootElement(viaCallback)->name), "order");
    xmlFreeDoc(viaCallback);
    xmlChar *qty = xmlGetProp(xmlDocGetRootElement(kept), reinterpret_cast<const xmlChar *>("qty"));
    EXPECT_STREQ(reinterpret_cast<const char *>(qty), "3");
    xmlFree(qty);
    xmlFreeDoc(kept);
    xmlPopInputCallbacks();
}

INSTANTIATE_TEST_SUITE_P(Calls, Guest, testing::ValuesIn(kCalls), qvtest::CaseName{});

// A structured handler of the agent must not take the load's text.
TEST(GuestText, BrokenDocumentExplainsItselfUnderTheAgentsStructuredHandler) {
    const qvtest::SchemaFolder schema;
    Heard heard;
    xmlSetStructuredErrorFunc(&heard, agentStructured);
    auto table = qvtest::makeTable();
    EXPECT_EQ(qvtest::loadText(table.get(), "<eventCustomization><language>en</eventCustomization>"),
              EVTCUS_ERR_XML);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    EXPECT_NE(std::string(table->errMsg).find("parser error"), std::string::npos) << table->errMsg;
    EXPECT_EQ(heard.structured, 0);
}

} // namespace
