// qvparseXML.dll as a guest of an agent that uses libxml2.dll itself: the agent's kept
// RelaxNG and XML Schema objects survive the DLL's calls, validations through the DLL on
// several threads each give their own text, and a pipe is no document. Calls the DLL
// through its import library.
#include "qvparseXML.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/agent_schemas.h"

namespace {

// The agent's schema written where the DLL can read it: validateRelaxNG takes a path.
std::string schemaFile() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + "qvparse_guest_" + std::to_string(GetCurrentProcessId()) + ".rng";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(qvtest::kAgentRelaxNG, 1, sizeof qvtest::kAgentRelaxNG - 1, f);
    std::fclose(f);
    return path;
}

// One call of the DLL on the agent's invalid document; its status and text.
std::uint32_t validateThroughDll(const std::string &schema, std::string &text) {
    xmlDocPtr doc = qvtest::parseAgentDocument(qvtest::kInvalidOrder);
    char buffer[1024] = "";
    const std::uint32_t status = validateRelaxNG(schema.c_str(), buffer, doc);
    xmlFreeDoc(doc);
    text = buffer;
    return status;
}

TEST(GuestDll, KeptSchemasOfTheAgentStillValidate) {
    const qvtest::AgentSchemas kept;
    ASSERT_TRUE(kept.ready());
    const std::string schema = schemaFile();
    std::string text;
    EXPECT_EQ(validateThroughDll(schema, text), EVTCUS_ERR_INVALID);
    auto table = std::make_unique<EvtCusTable>();
    EXPECT_EQ(loadEvtCus(table.get(), "no-such-document.xml"), EVTCUS_ERR_XML);
    EXPECT_TRUE(kept.stillValidate());
    DeleteFileA(schema.c_str());
}

TEST(GuestDll, ValidationsOnSeveralThreadsEachGiveTheirOwnText) {
    const std::string schema = schemaFile();
    std::string alone;
    ASSERT_EQ(validateThroughDll(schema, alone), EVTCUS_ERR_INVALID);
    ASSERT_NE(alone, "");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            std::string text;
            for (int i = 0; i < 50; ++i)
                mismatches += validateThroughDll(schema, text) != EVTCUS_ERR_INVALID || text != alone;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    DeleteFileA(schema.c_str());
}

// A pipe opens like a file but is none: refused at once, never read or waited on.
TEST(GuestDll, NamedPipeAsDocumentIsRefusedAtOnce) {
    const std::string name = "\\\\.\\pipe\\qvparse_doc_" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    auto table = std::make_unique<EvtCusTable>();
    EXPECT_EQ(loadEvtCus(table.get(), name.c_str()), EVTCUS_ERR_XML);
    EXPECT_EQ(std::string(table->errMsg),
              "I/O error : \"" + name + "\" is not a regular file; only regular files are read\n");
    CloseHandle(server);
}

} // namespace
