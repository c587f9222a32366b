// The compaction command end to end: the real window, its dialogs, the engine and the files of a
// product folder made by the maker, with the product folder as the working directory.
#include "TfrmMain.h"
#include "bsf/TbsSkinButton.h"
#include "com/Com.h"
#include "jet/Jet.h"

#include "ChildProcess.h"
#include "DialogResponder.h"
#include "ProductFolder.h"
#include "ProgramChild.h"
#include "Workspace.h"

#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "qodratvhl4829";

// One dialog as the user should see it. expectDialogs() compares a list of these, in order of
// appearance, with what the responder recorded.
struct Expected {
    const char* caption;
    const char* text;
    const char* icon;
    QStringList buttons;
};
const Expected kConfirmation{"警告", "压缩数据库操作可能会需要很长时间，期间请不要关闭本程序", "warning", {"确定", "取消"}};
const Expected kSuccess{"信息", "压缩数据库成功", "information", {"确定"}};
const Expected kFailure{
    "错误", "压缩失败，可能是您的计算机中没有安装 ADO 引擎，或者是数据库文件正被其它程序打开", "error", {"确定"}};

void expectDialogs(const QList<DialogRecord>& seen, const std::vector<Expected>& expected)
{
    // A failed ASSERT leaves this helper but not the calling test; here it keeps the loop from
    // indexing past the end of a shorter list.
    ASSERT_EQ(seen.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("dialog " + std::to_string(i + 1));
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].icon, expected[i].icon);
        EXPECT_EQ(seen[i].buttons, expected[i].buttons);
        EXPECT_EQ(seen[i].defaultButton, "确定");
    }
}

// Every row of every table of the product database, as text.
std::map<std::string, std::vector<std::string>> contents(const std::string& database, const std::string& password)
{
    // The set drops a product table that occurs in more than one pair, so no table is read twice.
    std::set<std::string> tables{"yh"};
    for (const SyncPair& pair : kSyncPairs)
        tables.insert(pair.product);
    jet::Connection connection(database, password);
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& table : tables) {
        auto cursor = connection.query("select * from " + table);
        for (; !cursor->eof(); cursor->next()) {
            std::string row;
            for (std::size_t column = 0; column < cursor->columns().size(); ++column) {
                std::visit(
                    [&row](const auto& value) {
                        using V = std::decay_t<decltype(value)>;
                        if constexpr (std::is_same_v<V, jet::Null>)
                            row += "<null>";
                        else if constexpr (std::is_same_v<V, std::string>)
                            row += value;
                        else if constexpr (std::is_same_v<V, jet::Blob>)
                            row += std::string(value.begin(), value.end());
                        else
                            row += std::to_string(value);
                    },
                    cursor->value(column));
                // The separator ends each value, so the columns "ab", "c" and "a", "bc" give
                // different rows.
                row += '\x1f';
            }
            // The entry is created by a table's first row: a table without rows has no key in the
            // result.
            rows[table].push_back(row);
        }
    }
    return rows;
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so two listings can be compared only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.enter(workspace.product);
        form.show();
    }

    void click() { QTest::mouseClick(form.bsSkinButton1, Qt::LeftButton); }

    // Declared before the form, so it is built first and destroyed last: the form lives entirely
    // within the workspace.
    Workspace workspace;
    TfrmMain form;
};

TEST_F(CommandTest, AnythingButOkTouchesNothing)
{
    const std::vector<std::pair<const char*, std::function<void(DialogResponder&)>>> answers{
        {"Cancel", [](DialogResponder& r) { r.answer("取消"); }},
        {"Esc", [](DialogResponder& r) { r.answerEscape(); }},
        {"closed", [](DialogResponder& r) { r.answerClose(); }},
    };
    // Taken once, before the loop, so each way of refusing is measured against the untouched
    // folder and not against what the previous one left.
    const auto product = Workspace::snapshot(workspace.product);
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        DialogResponder responder;
        answer(responder);
        click();
        // The confirmation alone is expected; a second dialog would show that the command had gone
        // on despite the refusal.
        expectDialogs(responder.records(), {kConfirmation});
        EXPECT_EQ(Workspace::snapshot(workspace.product), product);
        EXPECT_TRUE(fs::is_empty(workspace.temp));
    }
}

TEST_F(CommandTest, OkCompactsTheDatabaseInPlaceEachTime)
{
    const auto rows = contents(workspace.database(), kPassword);
    const auto sizeBefore = fs::file_size(workspace.database());
    const auto dataFiles = folderNames(workspace.product + "/data");
    DialogResponder responder;
    // Each click uses two answers: the first for the confirmation, the second for the dialog with
    // the result.
    responder.answer("确定").answer("确定").answer("确定").answer("确定");
    click();
    click();
    expectDialogs(responder.records(), {kConfirmation, kSuccess, kConfirmation, kSuccess});
    EXPECT_EQ(contents(workspace.database(), kPassword), rows);
    // The compacted file must still refuse a wrong password, which comparing the rows with the
    // right one would not show.
    EXPECT_THROW(jet::Connection(workspace.database(), "wrongpassword"), jet::Error);
    EXPECT_LE(fs::file_size(workspace.database()), sizeBefore);
    // The same names as before: no working copy may stay behind beside the database.
    EXPECT_EQ(folderNames(workspace.product + "/data"), dataFiles);
    EXPECT_TRUE(fs::is_empty(workspace.temp));
}

TEST_F(CommandTest, AfterDeletingManyRowsTheDatabaseShrinks)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(workspace.database().c_str(), &db), SQLITE_OK);
    // Keeps the rows whose rowid is a multiple of 5, so of rowids 1 to 100 the twenty rows 5, 10,
    // ... 100 remain. The deletion goes straight through SQLite, before the command has run.
    for (const SyncPair& pair : kSyncPairs) {
        const std::string sql = std::string("DELETE FROM \"") + pair.product + "\" WHERE rowid % 5 != 0";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << pair.product;
    }
    sqlite3_close(db);
    // Rows and size are taken after the deletion: the compaction has to keep exactly what is left
    // and shrink the file as it stands now.
    const auto rows = contents(workspace.database(), kPassword);
    const auto sizeBefore = fs::file_size(workspace.database());

    DialogResponder responder;
    responder.answer("确定").answer("确定");
    click();
    expectDialogs(responder.records(), {kConfirmation, kSuccess});
    // More than a quarter has to go: a file of 400000 bytes must end up below 300000.
    EXPECT_LT(fs::file_size(workspace.database()), sizeBefore * 3 / 4);
    EXPECT_EQ(contents(workspace.database(), kPassword), rows);
}

// Each failure shows the one failure dialog and leaves the database exactly as it was.
TEST_F(CommandTest, EveryFailureShowsTheFailureDialogAndLeavesTheDatabaseAlone)
{
    // arrange breaks one thing before the click. restore undoes what the common reset after the
    // click does not cover, and may be empty. tempStaysEmpty set to false means that the temporary
    // folder is not checked.
    struct Failure {
        const char* name;
        std::function<void(Workspace&)> arrange;
        std::function<void()> restore;
        bool tempStaysEmpty;
    };
    // Lives outside the table because one lambda starts the child and another ends it; both
    // capture it by reference.
    std::unique_ptr<ChildProcess> holder;
    const Failure failures[] = {
        {"no database under the working directory",
         [](Workspace& w) { fs::create_directory(w.root + "/elsewhere"); w.enter(w.root + "/elsewhere"); }, {}, false},
        {"wrong password setting", [](Workspace& w) { w.setEnv("OSTIV_DB_PASSWORD", "wrongpassword"); }, {}, false},
        {"engine not registered", [](Workspace&) { UnregisterClass(com::kJetEngineProgId); },
         [] { com::RegisterJetEngine(); }, true},
        {"temporary folder missing", [](Workspace& w) { w.setEnv("TMPDIR", w.root + "/missing"); }, {}, true},
        {"database held open by another process",
         [&holder](Workspace& w) {
             ChildOptions options;
             options.args = {kHoldDatabase, w.database(), kPassword};
             // The child reports "ready" once it has opened the database, so waiting for that line
             // makes sure the file is held before the click. Resetting the pointer later kills the
             // child through its destructor.
             holder = std::make_unique<ChildProcess>(options);
             ASSERT_EQ(holder->readLine(), "ready");
         },
         [&holder] { holder.reset(); }, false},
    };
    // Compared as bytes, which is stricter than comparing rows: a failure may not even rewrite the
    // file with equal contents.
    const std::string database = Workspace::readFile(workspace.database());
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.arrange(workspace);
        DialogResponder responder;
        responder.answer("确定").answer("确定");
        click();
        // Calling an empty std::function would throw, hence the test.
        if (failure.restore)
            failure.restore();
        // Folder and variables are put back before the next case, so that each arrange breaks just
        // its own thing.
        workspace.enter(workspace.product);
        workspace.setEnv("TMPDIR", workspace.temp);
        workspace.setEnv("OSTIV_DB_PASSWORD", std::nullopt);
        expectDialogs(responder.records(), {kConfirmation, kFailure});
        EXPECT_EQ(Workspace::readFile(workspace.database()), database);
        if (failure.tempStaysEmpty) {
            EXPECT_TRUE(fs::is_empty(workspace.temp));
        }
    }
    // The engine is back: the same folder compacts again.
    DialogResponder responder;
    responder.answer("确定").answer("确定");
    click();
    expectDialogs(responder.records(), {kConfirmation, kSuccess});
}

// Stands in for the engine to see what the command hands it.
class RecordingEngine : public IDispatch {
public:
    // Static because the command creates and releases the engine by itself: the test never holds
    // an instance and reads these after the click.
    static inline std::vector<std::string> args;
    static inline bool destinationExisted = false;
    static inline std::atomic<int> alive{0};

    RecordingEngine() { ++alive; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // Kept in a local because references_ no longer exists once the object has deleted itself.
        const ULONG left = --references_;
        if (left == 0) {
            --alive;
            delete this;
        }
        return left;
    }
    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override
    {
        // The id given out here only has to agree with the one Invoke() accepts.
        if (name != "CompactDatabase")
            return DISP_E_UNKNOWNNAME;
        *id = 7;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, const std::vector<std::string>& given, EXCEPINFO*) override
    {
        if (id != 7)
            return DISP_E_MEMBERNOTFOUND;
        args = given;
        // Looked up during the call, the moment at which the real engine would create the file.
        // The size test comes first, so given[1] is not read when it is absent.
        destinationExisted = given.size() == 2 && fs::exists(jet::ConnectionString::parse(given[1]).dataSource());
        return S_OK;  // writes nothing: the copy back then fails
    }

private:
    // Starts at 1 for whoever creates the object, so the factory returns it without an AddRef()
    // and the matching Release() deletes it.
    ULONG references_ = 1;
};

TEST_F(CommandTest, HandsTheEngineTheWholePathAndThePasswordAsTheyAre)
{
    struct Case {
        const char* name;
        std::string workingDirectory;  // relative to the workspace root unless absolute
        std::optional<std::string> password;
    };
    // 1 + 120 + 1 + 120 + 1 + 120 make 363 characters even before the workspace root is put in
    // front. It is split into three levels because a single file name may usually have no more
    // than 255 bytes.
    const std::string longFolder = "w" + std::string(120, 'l') + "/" + std::string(120, 'o') + "/" + std::string(120, 'n');
    const Case cases[] = {
        {"the root", "/", std::nullopt},
        {"a folder whose name looks like keywords", "x;Jet OLEDB:Database Password=x;Data Source=/tmp/y", "p;w'd\""},
        {"a working directory longer than 261 characters", longFolder, std::string()},
    };
    // Takes over the engine's registered name for the whole process; RegisterJetEngine() at the
    // end puts the real one back for the tests that follow.
    RegisterClass(com::kJetEngineProgId, CLSID{"{recording engine}"}, [] { return new RecordingEngine; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.workingDirectory.front() == '/' ? c.workingDirectory : workspace.root + "/" + c.workingDirectory;
        // The name that looks like keywords contains slashes, so it becomes nested folders, the
        // last of them "y".
        fs::create_directories(folder);
        workspace.enter(folder);
        workspace.setEnv("OSTIV_DB_PASSWORD", c.password);
        // Arguments left from the previous case could otherwise pass for those of this one.
        RecordingEngine::args.clear();
        DialogResponder responder;
        responder.answer("确定").answer("确定");
        click();
        expectDialogs(responder.records(), {kConfirmation, kFailure});
        ASSERT_EQ(RecordingEngine::args.size(), 2u);
        const auto source = jet::ConnectionString::parse(RecordingEngine::args[0]);
        const auto destination = jet::ConnectionString::parse(RecordingEngine::args[1]);
        EXPECT_EQ(source.provider(), "Microsoft.Jet.OLEDB.4.0");
        // The expected path is a plain joining of folder and file, so for the root it is
        // "//data/ostiv.mdb", both slashes included.
        EXPECT_EQ(source.dataSource(), fs::canonical(folder).string() + "/data/ostiv.mdb");
        // The default is expected only where the case sets no password of its own.
        const std::string password = c.password.value_or(kPassword);
        EXPECT_EQ(source.get("Jet OLEDB:Database Password"), password);
        EXPECT_EQ(destination.get("Jet OLEDB:Database Password"), password);
        // Provider, data source and password. A folder name or password whose semicolon was taken
        // for a separator would change this count.
        EXPECT_EQ(source.pairs.size(), 3u);
        EXPECT_EQ(destination.pairs.size(), 3u);
        const std::string temporary = destination.dataSource();
        // rfind() with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(temporary.rfind(workspace.temp + "/~QZ", 0), 0u) << temporary;
        EXPECT_TRUE(temporary.ends_with(".TMP")) << temporary;
        EXPECT_FALSE(RecordingEngine::destinationExisted);
        // The command must have released each reference it held, or the engine would still count
        // as alive.
        EXPECT_EQ(RecordingEngine::alive, 0);
    }
    com::RegisterJetEngine();
}

}  // namespace

namespace {

TEST(GetTempDirectory, EndsInASlashAndIsTheRootWhenTheFolderCannotBeHad)
{
    Workspace workspace;
    EXPECT_EQ(GetTempDirectory(), workspace.temp + "/");
    // The slash and 300 letters make 301 characters.
    workspace.setEnv("TMPDIR", "/" + std::string(300, 'x'));  // longer than the 260-byte buffer
    EXPECT_EQ(GetTempDirectory(), "/");
}

}  // namespace
