// qvparseXML.dll loaded, used and freed again thousands of times in one process, as an agent
// that loads its plug-ins per use does. Neither TLS indexes nor memory may run out.
#include "agent_setting.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::win32::AgentSetting;

const fs::path kSource = fs::absolute(QVPARSEXML_SOURCE_DIR);

using LoadEvtCusFn = std::uint32_t (*)(void *table, const char *path);

constexpr std::size_t kTableSize = 767592;
constexpr std::uint32_t kOk = 0;

// Far more cycles than the process has TLS indexes (1,088) or than a leak of a few kB per
// cycle leaves memory for; a pass takes seconds under Wine.
constexpr int kCycles = 5000;
// Cycles before the baseline: the first use may take what the library keeps for good.
constexpr int kWarmUpCycles = 20;
// Allowed growth of the private bytes over all cycles: well below one byte in ten of what a
// leak of 1 kB per cycle would add.
constexpr SIZE_T kMemorySlack = 512 * 1024;

// Accepts any well-formed document, so that a cycle costs little more than the calls.
constexpr char kAnySchema[] = R"(<grammar xmlns="http://relaxng.org/ns/structure/1.0">
  <start><ref name="any"/></start>
  <define name="any">
    <element><anyName/>
      <zeroOrMore><choice><attribute><anyName/></attribute><text/><ref name="any"/></choice></zeroOrMore>
    </element>
  </define>
</grammar>
)";

// How many TLS indexes the process can still take: all are taken, counted and given back.
int freeTlsIndexes() {
    std::vector<DWORD> taken;
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc())
        taken.push_back(index);
    for (const DWORD index : taken)
        TlsFree(index);
    return static_cast<int>(taken.size());
}

// Committed private memory: every committed page of the address space that no file backs.
// Wine reports no private bytes through the process counters; the address space is real.
SIZE_T privateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto *at = static_cast<const char *>(nullptr); VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
    }
    return total;
}

// The schema folder the setting names, removed with its content at the end.
class SchemaFolder {
  public:
    SchemaFolder() {
        std::mt19937_64 rng{std::random_device{}()};
        do
            path_ = fs::temp_directory_path() / ("qvparse-unload-" + std::to_string(rng()));
        while (!fs::create_directory(path_));
        std::ofstream(path_ / "event_TALVO.rng", std::ios::binary) << kAnySchema;
    }
    ~SchemaFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    SchemaFolder(const SchemaFolder &) = delete;
    SchemaFolder &operator=(const SchemaFolder &) = delete;
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// One use as the agent makes it: load the DLL, load a document, free the DLL. The status,
// or ~0 when the DLL or its entry point could not be had.
std::uint32_t cycle(std::vector<unsigned char> &table, const std::string &document) {
    std::fill(table.begin(), table.end(), 0); // as the agent hands it over
    const HMODULE module = LoadLibraryA("qvparseXML.dll");
    if (!module)
        return ~0u;
    std::uint32_t status = ~0u;
    if (const auto load =
            reinterpret_cast<LoadEvtCusFn>(reinterpret_cast<void *>(GetProcAddress(module, "loadEvtCus"))))
        status = load(table.data(), document.c_str());
    FreeLibrary(module);
    return status;
}

TEST(Unload, ThousandsOfLoadAndFreeCyclesKeepTlsAndMemoryFlat) {
    AgentSetting setting;
    ASSERT_TRUE(setting.usable()) << setting.why();
    const SchemaFolder schema;
    ASSERT_TRUE(setting.setFolder(schema.path().string())) << setting.why();
    const std::string document = (kSource / "examples" / "complete.xml").string();
    std::vector<unsigned char> table(kTableSize);

    for (int i = 0; i < kWarmUpCycles; ++i)
        ASSERT_EQ(cycle(table, document), kOk) << "cycle " << i << ", error " << GetLastError();
    const int tlsBefore = freeTlsIndexes();
    const SIZE_T memoryBefore = privateBytes();
    ASSERT_GT(tlsBefore, 0);
    ASSERT_GT(memoryBefore, 0u);

    for (int i = kWarmUpCycles; i < kCycles; ++i)
        ASSERT_EQ(cycle(table, document), kOk) << "cycle " << i << ", error " << GetLastError();

    EXPECT_EQ(freeTlsIndexes(), tlsBefore);
    const SIZE_T memoryAfter = privateBytes();
    EXPECT_LE(memoryAfter, memoryBefore + kMemorySlack)
        << "private bytes grew from " << memoryBefore << " to " << memoryAfter;
}

} // namespace
