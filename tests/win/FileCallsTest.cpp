// The file, folder and path calls on real files in a fresh temporary folder.
#include "win/WinApi.h"

#include "SqlitePeer.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, so names() lists exactly what the calls under test
// left behind.
class FileCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "wintest.XXXXXX").string();
        // mkdtemp fills in the name in place. If it fails, the fatal check leaves SetUp, dir stays
        // empty and the test body is not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // With an error code, remove_all reports trouble there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static void write(const std::string& file, const std::string& content)
    {
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.insert(entry.path().filename().string());
        return found;
    }

    fs::path dir;
};

// At least 300000 bytes of numbered lines: large enough to be interrupted partway, and with no two
// lines alike, so a lost or repeated block shows up in a comparison.
std::string bigContent()
{
    std::string content;
    for (int i = 0; content.size() < 300000; ++i)
        content += "row " + std::to_string(i) + "\n";
    return content;
}

TEST_F(FileCalls, CopyCreatesAndReplacesTheTargetWithoutLeftovers)
{
    const std::string source = path("source.mdb"), target = path("target.mdb");
    const std::string content = bigContent();
    write(source, content);

    ASSERT_EQ(CopyFileA(source, target, FALSE), TRUE);
    EXPECT_EQ(read(target), content);

    write(source, "second");
    std::ifstream oldReader(target, std::ios::binary);  // holds the old file open
    ASSERT_EQ(CopyFileA(source, target, FALSE), TRUE);
    EXPECT_EQ(read(target), "second");
    // Replaced by a rename, never rewritten in place: the open reader still sees the old file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oldReader), {}), content);
    // Only the two known names may remain, so any temporary file used for the copy must be gone.
    EXPECT_EQ(names(), (std::set<std::string>{"source.mdb", "target.mdb"}));
}

TEST_F(FileCalls, FailedCopyLeavesTheTargetAsItWas)
{
    const std::string source = path("source.mdb"), target = path("target.mdb");
    write(source, bigContent());
    write(target, "the database before");

    // The fault strikes after 70000 of some 300000 bytes, when part of the content has already
    // been copied. The old target must survive and the partial copy must not.
    win::testing::failCopyAfterBytes(70000);
    EXPECT_EQ(CopyFileA(source, target, FALSE), FALSE);
    EXPECT_EQ(read(target), "the database before");
    EXPECT_EQ(names(), (std::set<std::string>{"source.mdb", "target.mdb"}));

    // The fault is spent: the next copy works.
    EXPECT_EQ(CopyFileA(source, target, FALSE), TRUE);
    EXPECT_EQ(read(target), read(source));
}

TEST_F(FileCalls, CopyRefusals)
{
    const std::string source = path("source.mdb"), target = path("target.mdb");
    write(source, "new");
    write(target, "old");
    fs::create_directory(path("folder"));

    EXPECT_EQ(CopyFileA(source, target, TRUE), FALSE) << "fail-if-exists with a target";
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(CopyFileA(path("missing.mdb"), target, FALSE), FALSE);
    EXPECT_EQ(CopyFileA(path("folder"), target, FALSE), FALSE) << "a folder is no file";
    EXPECT_EQ(read(target), "old");
    // Nor is a FIFO (its opening would wait for a writer for good), a socket or a device: refused at once.
    ASSERT_EQ(::mkfifo(path("fifo.mdb").c_str(), 0644), 0);
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("socket.mdb").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& special : {path("fifo.mdb"), path("socket.mdb"), std::string("/dev/zero")}) {
        EXPECT_EQ(CopyFileA(special, target, FALSE), FALSE) << special;
        EXPECT_EQ(read(target), "old");
    }
    ::close(unixSocket);
    fs::remove(path("fifo.mdb"));
    fs::remove(path("socket.mdb"));
    EXPECT_EQ(CopyFileA(source, path("nowhere/target.mdb"), FALSE), FALSE);
    EXPECT_EQ(names(), (std::set<std::string>{"folder", "source.mdb", "target.mdb"}));

    EXPECT_EQ(CopyFileA(source, path("fresh.mdb"), TRUE), TRUE);
    EXPECT_EQ(read(path("fresh.mdb")), "new");
}

// Rows spread over the whole file, an index over them and a count of the commits that made them.
void makeLiveDatabase(const std::string& file, int rows)
{
    const std::string n = std::to_string(rows);
    runSql(file, "CREATE TABLE t (i INTEGER PRIMARY KEY, k INTEGER, b BLOB); CREATE INDEX t_k ON t (k);"
                 "CREATE TABLE meta AS SELECT " + n + " AS n;"
                 "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
                 ") SELECT i, i, randomblob(3000) FROM n;");
}

// Each commit of the writer rewrites rows all over the file, adds one and counts itself: a copy that
// mixes pages of two commits fails the integrity check or the count.
const QString kCommitAllOver = QStringLiteral(
    "UPDATE t SET k = k + 100000, b = randomblob(3000) WHERE i % 40 = {i} % 40; "
    "INSERT INTO t (k, b) VALUES (-{i}, randomblob(3000)); UPDATE meta SET n = n + 1");

void expectOneCommittedState(const std::string& copy)
{
    EXPECT_EQ(scalar(copy, "PRAGMA integrity_check"), "ok") << copy;
    EXPECT_EQ(scalar(copy, "SELECT count(*) = (SELECT n FROM meta) FROM t"), "1") << copy;
}

TEST_F(FileCalls, ADatabaseCommittedToThroughoutIsCopiedAsOneCommittedState)
{
    const std::string live = path("live.mdb"), over = path("over.mdb");
    makeLiveDatabase(live, 6000);
    ASSERT_EQ(CopyFileA(live, over, FALSE), TRUE);
    SqlitePeer writer(QString::fromStdString(live));
    writer.startLoop(kCommitAllOver);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string fresh = path("copy" + std::to_string(round) + ".mdb");
        ASSERT_EQ(CopyFileA(live, fresh, FALSE), TRUE);
        expectOneCommittedState(fresh);
        ASSERT_EQ(CopyFileA(live, over, FALSE), TRUE) << "over an older copy, in place";
        expectOneCommittedState(over);
    }
    const SqlitePeer::LoopResult written = writer.stopLoop();
    EXPECT_GT(written.accepted.size(), 6) << "the writer hardly ran during the copies";
    EXPECT_EQ(scalar(live, "SELECT n FROM meta"), std::to_string(6000 + written.accepted.size()));
}

TEST_F(FileCalls, ADatabaseCopiedOverIsReplacedUnderItsOpenConnections)
{
    const std::string source = path("source.mdb"), target = path("target.mdb");
    makeLiveDatabase(source, 300);
    makeLiveDatabase(target, 10);
    SqlitePeer open(QString::fromStdString(target));
    ASSERT_EQ(open.sql(QStringLiteral("SELECT count(*) FROM t")).toStdString(), "ok 10");

    ASSERT_EQ(CopyFileA(source, target, FALSE), TRUE);
    EXPECT_EQ(open.sql(QStringLiteral("SELECT count(*) FROM t")).toStdString(), "ok 300") << "it reads the new content";
    EXPECT_EQ(open.sql(QStringLiteral("INSERT INTO t (k) VALUES (-1)")).toStdString(), "ok");
    EXPECT_EQ(scalar(target, "SELECT count(*) FROM t"), "301") << "its write went into the file, not a lost one";
    EXPECT_EQ(names(), (std::set<std::string>{"source.mdb", "target.mdb"}));

    // A connection in a transaction keeps the target as it was: the copy fails, nothing is lost.
    ASSERT_EQ(open.sql(QStringLiteral("BEGIN")).toStdString(), "ok");
    ASSERT_EQ(open.sql(QStringLiteral("SELECT count(*) FROM t")).toStdString(), "ok 301");
    EXPECT_EQ(CopyFileA(source, target, FALSE), FALSE);
    EXPECT_EQ(open.sql(QStringLiteral("COMMIT")).toStdString(), "ok");
    EXPECT_EQ(scalar(target, "SELECT count(*) FROM t"), "301");
    EXPECT_EQ(names(), (std::set<std::string>{"source.mdb", "target.mdb"}));
}

// A folder counts as no file for both calls: FileExists denies it and DeleteFileA leaves it in
// place. Deleting the same file a second time fails.
TEST_F(FileCalls, DeleteAndExistence)
{
    write(path("file"), "x");
    fs::create_directory(path("folder"));

    EXPECT_TRUE(FileExists(path("file")));
    EXPECT_FALSE(FileExists(path("folder")));
    EXPECT_FALSE(FileExists(path("missing")));

    EXPECT_EQ(DeleteFileA(path("folder")), FALSE);
    EXPECT_TRUE(fs::exists(path("folder")));
    EXPECT_EQ(DeleteFileA(path("file")), TRUE);
    EXPECT_FALSE(fs::exists(path("file")));
    EXPECT_EQ(DeleteFileA(path("file")), FALSE);
}

TEST_F(FileCalls, TempPathFromTmpdir)
{
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv and unsetenv may invalidate the pointer from getenv.
    // Afterwards saved only tells whether the variable was set at all.
    const std::string restore = saved != nullptr ? saved : "";
    struct Case {
        const char* tmpdir;  // nullptr: unset
        const char* expected;
    };
    // The result ends in one slash, added only when missing, and an empty variable counts like an
    // unset one. The returned length leaves out the final null.
    for (const Case& c : {Case{"/var/tmp/x", "/var/tmp/x/"}, Case{"/var/tmp/x/", "/var/tmp/x/"},
                          Case{"", "/tmp/"}, Case{nullptr, "/tmp/"}}) {
        if (c.tmpdir != nullptr)
            ::setenv("TMPDIR", c.tmpdir, 1);
        else
            ::unsetenv("TMPDIR");
        char buffer[MAX_PATH] = {};
        EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), std::strlen(c.expected)) << c.expected;
        EXPECT_STREQ(buffer, c.expected);
    }
    ::setenv("TMPDIR", "/var/tmp/x", 1);
    char small[4] = {};
    // "/var/tmp/x/" has 11 characters, so the call returns 12, with room for the null, instead of
    // 11. A result larger than the buffer is how a caller notices that nothing was written.
    EXPECT_EQ(GetTempPathA(sizeof small, small), std::strlen("/var/tmp/x/") + 1) << "the size needed";
    EXPECT_STREQ(small, "") << "a buffer too small is left alone";
    if (saved != nullptr)
        ::setenv("TMPDIR", restore.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(FileCalls, CurrentDirectoryIsNeverCutShort)
{
    const fs::path before = fs::current_path();
    // 400 characters are well over the 261-byte buffer below. The path is built from 60-character
    // folders because a single name is usually limited to 255 bytes.
    fs::path deep = dir;
    while (deep.string().size() < 400)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    fs::current_path(deep);

    char buffer[261] = {};
    const DWORD needed = GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_EQ(needed, deep.string().size() + 1);
    EXPECT_STREQ(buffer, "") << "no truncated path";

    // One character longer than the path, to take the final null. That is why c_str() is compared
    // below: whole itself still contains the null.
    std::string whole(needed, '\0');
    EXPECT_EQ(GetCurrentDirectoryA(needed, whole.data()), needed - 1);
    EXPECT_EQ(whole.c_str(), deep.string());
    // Go back before TearDown deletes the deep folder, or the process would be left in a directory
    // that no longer exists.
    fs::current_path(before);

    char shortBuffer[MAX_PATH + 1] = {};
    EXPECT_EQ(GetCurrentDirectoryA(sizeof shortBuffer, shortBuffer), before.string().size());
    EXPECT_EQ(shortBuffer, before.string());
}

TEST_F(FileCalls, TempFileNamesAreCreatedUniqueAndEmpty)
{
    // "<folder>/~QZ<1 to 4 upper-case hex digits>.TMP"; the number in it, or -1.
    auto numberIn = [&](const std::string& name) -> long {
        const std::string head = dir.string() + "/~QZ", tail = ".TMP";
        if (!name.starts_with(head) || !name.ends_with(tail))
            return -1;
        const std::string hex = name.substr(head.size(), name.size() - head.size() - tail.size());
        if (hex.empty() || hex.size() > 4 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return -1;
        return std::stol(hex, nullptr, 16);
    };
    // Shared by both spellings of the folder, with and without a trailing slash. Each must give
    // names with a single slash, and no name may come twice.
    std::set<std::string> seen;
    for (const std::string& folder : {dir.string() + "/", dir.string()}) {
        for (int i = 0; i < 3; ++i) {
            char name[MAX_PATH] = {};
            // Only the first three characters of the prefix are used, so "~QZV" gives names
            // starting with ~QZ. Number 0 asks the call to choose one itself, and to create the
            // file so that the name is taken.
            const UINT number = GetTempFileNameA(folder.c_str(), "~QZV", 0, name);
            ASSERT_NE(number, 0u);
            EXPECT_EQ(numberIn(name), static_cast<long>(number)) << name;
            EXPECT_TRUE(FileExists(name));
            EXPECT_EQ(fs::file_size(name), 0u);
            EXPECT_TRUE(seen.insert(name).second) << "name given twice: " << name;
        }
    }

    char given[MAX_PATH] = {};
    // The prefix is cut to ABC and 0x2A is written as 2A without leading zeros, giving ABC2A.TMP.
    EXPECT_EQ(GetTempFileNameA(dir.c_str(), "ABCDEF", 0x2A, given), 0x2Au);
    EXPECT_EQ(std::string(given), dir.string() + "/ABC2A.TMP");
    EXPECT_FALSE(fs::exists(given)) << "a number given by the caller creates nothing";
}

TEST_F(FileCalls, TempFileNamesCountOnToTheFirstFreeName)
{
    // Every name taken but one: wherever the count starts, it must come round to that one.
    const UINT free = 0x1234;
    // Numbering starts at 1 because 0 is the failure result and can never be part of a chosen
    // name.
    for (UINT number = 1; number <= 0xFFFF; ++number) {
        if (number == free)
            continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        std::ofstream(path(std::string("~QZ") + hex + ".TMP"));
    }
    char name[MAX_PATH] = {};
    EXPECT_EQ(GetTempFileNameA(dir.c_str(), "~QZV", 0, name), free);
    EXPECT_EQ(std::string(name), path("~QZ1234.TMP"));
    // The call before created the last free name, so the search must now give up after one full
    // round instead of going on for ever.
    EXPECT_EQ(GetTempFileNameA(dir.c_str(), "~QZV", 0, name), 0u) << "every name is taken";
}

TEST_F(FileCalls, TempFileNameFailures)
{
    write(path("plain"), "");
    // The folder's path comes to MAX_PATH - 7 characters. Even the shortest addition, "/~QZ1.TMP"
    // with 9, goes past MAX_PATH, so the call must fail although the folder exists.
    const std::string tooLong = dir.string() + "/" + std::string(MAX_PATH - dir.string().size() - 8, 'l');
    fs::create_directory(tooLong);
    for (const std::string& folder : {path("missing"), path("plain"), tooLong}) {
        char name[MAX_PATH] = {};
        EXPECT_EQ(GetTempFileNameA(folder.c_str(), "~QZV", 0, name), 0u) << folder;
        EXPECT_STREQ(name, "");
    }
    // A directory iterator equals the end iterator at once only when the folder is empty.
    EXPECT_EQ(fs::directory_iterator(tooLong) == fs::directory_iterator(), true) << "nothing created";
}

TEST(ModuleFileName, IsTheRunningExecutable)
{
    const std::string path = GetModuleFileNameA();
    // On Linux /proc/self/exe links to the running program, and canonical follows it to the real
    // path.
    EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
    EXPECT_TRUE(path.ends_with("/win_tests")) << path;
}

// Without DISPLAY there is no X server to ask, so the window calls must report failure through
// their return values, while MessageBeep still succeeds.
TEST(WindowCallsWithoutDisplay, FindNothingAndStillBeep)
{
    const char* saved = std::getenv("DISPLAY");
    const std::string restore = saved != nullptr ? saved : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004"), 0u);
    EXPECT_EQ(ShowWindow(0x1234, SW_RESTORE), FALSE);
    EXPECT_EQ(MessageBeep(1), TRUE);
    // No else is needed: if DISPLAY was not set before, it is already back in that state.
    if (saved != nullptr)
        ::setenv("DISPLAY", restore.c_str(), 1);
}

}  // namespace
