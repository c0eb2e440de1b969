// Which file a load reads: exactly the one its path names, and only a regular file. A FIFO,
// a folder or a device is refused at once; a path is never retried %xx-unescaped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using qvtest::makeTable;

const char kDocument[] = "<eventCustomization><language>en</language></eventCustomization>";

std::string errMsgOf(const EvtCusTable &table) { return table.errMsg; }

TEST(DocumentFile, PathIsNeverRetriedUnescaped) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    dir.write("cA.xml", kDocument);
    auto table = makeTable(0x5A);
    auto before = makeTable(0x5A);
    const std::string escaped = (dir.path() / "c%41.xml").string();
    EXPECT_EQ(qvtest::load(table.get(), escaped.c_str()), EVTCUS_ERR_XML);
    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
    EXPECT_NE(errMsgOf(*table).find("I/O warning : failed to load external entity \"" + escaped + "\""),
              std::string::npos)
        << table->errMsg;

    // A file whose name holds the escape is read under that name.
    dir.write("c%41.xml", kDocument);
    EXPECT_EQ(qvtest::load(table.get(), escaped.c_str()), EVTCUS_OK) << table->errMsg;
    EXPECT_STREQ(table->language, "en");
}

// The schema file is opened the same way: c%41 names no cA.
TEST(DocumentFile, SchemaPathIsNeverRetriedUnescaped) {
    const qvtest::TempDir dir;
    const fs::path document = dir.write("doc.xml", kDocument);
    dir.write("sA.rng", qvtest::kPermissiveSchema);
    const std::string escaped = (dir.path() / "s%41.rng").string();
    auto table = makeTable();
    EXPECT_EQ(qvtest::loadWithSchema(table.get(), document, escaped.c_str()), EVTCUS_ERR_XML);
    EXPECT_EQ(errMsgOf(*table), "I/O warning : failed to load external entity \"" + escaped + "\"\n");
    dir.write("s%41.rng", qvtest::kPermissiveSchema);
    EXPECT_EQ(qvtest::loadWithSchema(table.get(), document, escaped.c_str()), EVTCUS_OK) << table->errMsg;
}

TEST(DocumentFile, MessagesNameTheDocumentByItsPath) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    const std::string path = dir.write("broken.xml", "<eventCustomization>").string();
    auto table = makeTable();
    EXPECT_EQ(qvtest::load(table.get(), path.c_str()), EVTCUS_ERR_XML);
    EXPECT_EQ(errMsgOf(*table).rfind(path + ":1: parser error : ", 0), 0u) << table->errMsg;
}

void expectRefusedAsNotRegular(const std::string &path) {
    auto table = makeTable(0x5A);
    auto before = makeTable(0x5A);
    EXPECT_EQ(qvtest::load(table.get(), path.c_str()), EVTCUS_ERR_XML);
    EXPECT_TRUE(qvtest::onlyErrMsgChanged(*table, *before));
    EXPECT_EQ(errMsgOf(*table), "I/O error : \"" + path + "\" is not a regular file; only regular files are read\n");
}

#if !defined(_WIN32)
TEST(DocumentFile, FolderAndDeviceAreRefused) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    expectRefusedAsNotRegular(dir.path().string());
    expectRefusedAsNotRegular("/dev/null");
}

// The load runs beside the test: should it wait for a writer, the test opens one, so that
// it fails rather than hangs.
TEST(DocumentFile, FifoIsRefusedAtOnce) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    const std::string fifo = (dir.path() / "doc.xml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto table = makeTable(0x5A);
    auto load = std::async(std::launch::async, [&] { return qvtest::load(table.get(), fifo.c_str()); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = open(fifo.c_str(), O_WRONLY);
        close(writer);
        FAIL() << "the load waited on the FIFO";
    }
    EXPECT_EQ(load.get(), EVTCUS_ERR_XML);
    EXPECT_EQ(errMsgOf(*table), "I/O error : \"" + fifo + "\" is not a regular file; only regular files are read\n");
}

// A FIFO where the setting points would hold every load.
TEST(DocumentFile, SchemaFifoIsRefusedAtOnce) {
    const qvtest::TempDir dir;
    const fs::path document = dir.write("doc.xml", kDocument);
    const std::string fifo = (dir.path() / "event_TALVO.rng").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto table = makeTable(0x5A);
    auto load = std::async(std::launch::async,
                           [&] { return qvtest::loadWithSchema(table.get(), document, fifo.c_str()); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = open(fifo.c_str(), O_WRONLY);
        close(writer);
        FAIL() << "the load waited on the schema FIFO";
    }
    EXPECT_EQ(load.get(), EVTCUS_ERR_XML);
    EXPECT_EQ(errMsgOf(*table), "I/O error : \"" + fifo + "\" is not a regular file; only regular files are read\n");
}
#else
TEST(DocumentFile, FolderAndDeviceAreRefused) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    auto table = makeTable();
    // Windows does not open a folder as a file at all.
    EXPECT_EQ(qvtest::load(table.get(), dir.path().string().c_str()), EVTCUS_ERR_XML);
    EXPECT_NE(errMsgOf(*table).find("failed to load external entity"), std::string::npos) << table->errMsg;
    expectRefusedAsNotRegular("NUL");
}
#endif

} // namespace
