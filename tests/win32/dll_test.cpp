// qvparseXML.dll as a Windows program meets it: exports by name and ordinal, the version
// resource, and calls through the import library. Never links the library's objects directly.
#include "qvparseXML.h"
#include "version.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

HMODULE dllModule() {
    // Loaded at start-up through the import library.
    return GetModuleHandleA("qvparseXML.dll");
}

// ---- Exports ---------------------------------------------------------------------------

struct ExportCase {
    WORD ordinal;
    const char *name;
    FARPROC imported; // the address the import library bound this program to
};

// Through void (*)(), the one function type that GCC lets any other be cast to unwarned.
template <typename Function>
FARPROC addressOf(Function *function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const ExportCase kExports[] = {
    {1, "getEvtInternalSeverityId", addressOf(&getEvtInternalSeverityId)},
    {2, "getEvtInternalStrSeverity", addressOf(&getEvtInternalStrSeverity)},
    {3, "getNumEvt", addressOf(&getNumEvt)},
    {4, "loadEvtCus", addressOf(&loadEvtCus)},
    {5, "validateRelaxNG", addressOf(&validateRelaxNG)},
};

class Export : public testing::TestWithParam<ExportCase> {};

// An agent may bind by name, by ordinal or through the import library; all three must
// reach the same function.
TEST_P(Export, NameOrdinalAndImportLibraryAgree) {
    const ExportCase &c = GetParam();
    const HMODULE module = dllModule();
    ASSERT_NE(module, nullptr) << "qvparseXML.dll is not loaded";
    const FARPROC byName = GetProcAddress(module, c.name);
    const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(c.ordinal));
    ASSERT_NE(byName, nullptr) << c.name << " is not exported by name";
    EXPECT_EQ(byOrdinal, byName) << c.name << " is not at ordinal " << c.ordinal;
    EXPECT_EQ(c.imported, byName) << "the import library binds " << c.name << " elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Dll, Export, testing::ValuesIn(kExports),
                         [](const testing::TestParamInfo<ExportCase> &row) {
                             return std::string(row.param.name);
                         });

TEST(Dll, LoadsUnderItsOwnName) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(dllModule(), path, MAX_PATH), 0u);
    const std::string file(path);
    const std::string base = file.substr(file.find_last_of("\\/") + 1);
    EXPECT_EQ(base, "qvparseXML.dll");
}

// getNumEvt ignores its argument whatever it is, including a table that holds events.
TEST(Dll, GetNumEvtIsZeroForAnyArgument) {
    auto table = std::make_unique<EvtCusTable>();
    table->numEvt = 7;
    int dummy = 0;
    EXPECT_EQ(getNumEvt(nullptr), 0);
    EXPECT_EQ(getNumEvt(table.get()), 0);
    EXPECT_EQ(getNumEvt(&dummy), 0);
    EXPECT_EQ(getNumEvt(reinterpret_cast<void *>(~uintptr_t{0})), 0);
}

// ---- Version resource ------------------------------------------------------------------

class VersionResource : public testing::Test {
protected:
    void SetUp() override {
        char path[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameA(dllModule(), path, MAX_PATH), 0u);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
        ASSERT_GT(size, 0u) << "qvparseXML.dll carries no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data_.data()));
    }

    // The string of key in the block that the Translation entry names, as Explorer and
    // installers look it up; empty when it is absent.
    std::string stringValue(const char *key) {
        struct Translation {
            WORD language;
            WORD codePage;
        } *translation = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation",
                            reinterpret_cast<void **>(&translation), &length) ||
            length < sizeof(Translation))
            return {};
        char query[96];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                      translation->codePage, key);
        char *text = nullptr;
        if (!VerQueryValueA(data_.data(), query, reinterpret_cast<void **>(&text), &length) || !text)
            return {};
        return std::string(text);
    }

    std::vector<unsigned char> data_;
};

TEST_F(VersionResource, FixedPartCarriesTheHeaderNumbers) {
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD ms = MAKELONG(QVPARSEXML_VERSION_MINOR, QVPARSEXML_VERSION_MAJOR);
    const DWORD ls = MAKELONG(QVPARSEXML_VERSION_BUILD, QVPARSEXML_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, IsUsEnglishInUnicode) {
    WORD *pair = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&pair), &length));
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(pair[0], 0x0409);
    EXPECT_EQ(pair[1], 1200);
}

TEST_F(VersionResource, StringsReadAsAgreed) {
    const struct {
        const char *key;
        const char *expected;
    } rows[] = {
        {"FileVersion", QVPARSEXML_VERSION_TEXT},
        {"ProductVersion", QVPARSEXML_VERSION_TEXT},
        {"FileDescription", "Parse XML DLL"},
        {"ProductName", "Parse XML Dynamic Linking Library"},
        {"InternalName", "qvparseXML.dll"},
        {"OriginalFilename", "qvparseXML.dll"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(stringValue(row.key), row.expected) << row.key;
    for (const char *key : {"CompanyName", "LegalCopyright"})
        EXPECT_FALSE(stringValue(key).empty()) << key << " is missing";
}

} // namespace
