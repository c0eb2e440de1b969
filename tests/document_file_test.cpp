// Which file a load reads: exactly the one its path names, and only a regular file. A FIFO,
// a folder or a device is refused at once; a path is never retried %xx-unescaped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Why a file could not be opened, as a load in a process of its own finds it: the
// descriptor limit reached, or a file the (unprivileged) caller may not read.
struct OpenFailure {
    const char *name;
    bool schemaOnly;    // the document opens, the schema does not
    bool noDescriptors; // the process has no descriptor left
    int reason;         // 0: the file is not there
    friend std::ostream &operator<<(std::ostream &out, const OpenFailure &c) { return out << c.name; }
};

class OpenFailures : public testing::TestWithParam<OpenFailure> {};

// Runs body in a child and gives what it wrote to the pipe; the child's status must be 0.
std::string inChild(const std::function<std::string()> &body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const std::string said = body();
        const bool written = write(pipeEnds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string heard;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        heard.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? heard : "child failed";
}

// Takes every descriptor up to a low limit, or drops root's right to read any file.
void takeAwayAccess(const OpenFailure &c) {
    if (c.noDescriptors) {
        constexpr rlim_t kFewDescriptors = 32;
        const rlimit few{kFewDescriptors, kFewDescriptors};
        setrlimit(RLIMIT_NOFILE, &few);
        while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
    } else if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
    }
}

TEST_P(OpenFailures, SayWhyUnlessTheFileIsNotThere) {
    const OpenFailure c = GetParam();
    const qvtest::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path document = dir.path() / "doc.xml";
    const fs::path schema = dir.path() / "schema.rng";
    const fs::path &refused = c.schemaOnly ? schema : document;
    if (c.reason != 0 || c.schemaOnly) {
        dir.write("doc.xml", kDocument);
        fs::permissions(document, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    if (c.reason != 0 && c.schemaOnly)
        dir.write("schema.rng", qvtest::kPermissiveSchema);
    if (c.reason == EACCES)
        fs::permissions(refused, fs::perms::none);
    const std::string heard = inChild([&] {
        auto table = makeTable();
        takeAwayAccess(c);
        const std::uint32_t status = qvtest::loadWithSchema(table.get(), document, schema.string().c_str());
        return std::to_string(status) + " " + table->errMsg;
    });
    const std::string words = "I/O warning : failed to load external entity \"" + refused.string() + "\"";
    EXPECT_EQ(heard, std::to_string(EVTCUS_ERR_XML) + " " + words +
                         (c.reason ? std::string(": ") + std::strerror(c.reason) : "") + "\n");
}

INSTANTIATE_TEST_SUITE_P(DocumentFile, OpenFailures,
                         testing::Values(OpenFailure{"document_not_there", false, false, 0},
                                         OpenFailure{"schema_not_there", true, false, 0},
                                         OpenFailure{"document_without_permission", false, false, EACCES},
                                         OpenFailure{"schema_without_permission", true, false, EACCES},
                                         OpenFailure{"document_at_the_descriptor_limit", false, true, EMFILE}),
                         qvtest::CaseName{});
#else
// A file another process holds without sharing is there: the system's reason follows
// libxml2's words, on one line.
TEST(DocumentFile, FileHeldByAnotherIsToldWithTheReason) {
    qvtest::SchemaFolder schema;
    const qvtest::TempDir dir;
    const std::string path = dir.write("held.xml", kDocument).string();
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto table = makeTable();
    const std::uint32_t status = qvtest::load(table.get(), path.c_str());
    CloseHandle(held);
    EXPECT_EQ(status, EVTCUS_ERR_XML);
    const std::string words = "I/O warning : failed to load external entity \"" + path + "\": ";
    const std::string said = errMsgOf(*table);
    EXPECT_EQ(said.rfind(words, 0), 0u) << said;
    EXPECT_GT(said.size(), words.size() + 1) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(said[said.size() - 2], '.') << said;
}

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
