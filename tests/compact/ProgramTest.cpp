// The program as a whole, in child processes: start-up, the ways it ends, and the compactions whose
// failures need another user or a failed COM start.
#include "DbtrimMain.h"

#include "ChildProcess.h"
#include "DialogResponder.h"
#include "ProgramChild.h"
#include "UnprivilegedUser.h"
#include "Workspace.h"
#include "X11Close.h"
#include "win/WinApi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kTitle = "压缩OstivKelvoLumeno数据库";

// Splits each line at its first equals sign, so "a=b=c" gives key "a" and value "b=c"; lines
// without one are skipped. A key printed several times keeps its values in order, which lets the
// tests check how often it was said.
std::map<std::string, std::vector<std::string>> keyValues(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)].push_back(line.substr(equals + 1));
    return values;
}

struct ProgramRun {
    int exitCode;
    std::map<std::string, std::vector<std::string>> said;
    std::vector<QJsonObject> dialogs;
};

// A child in the product folder whose dialogs get `answers` and are logged to dialogLog().
ChildOptions programOptions(Workspace& workspace, const std::vector<std::string>& answers, bool unprivileged)
{
    const std::string script = workspace.root + "/answers.txt";
    std::ofstream scriptFile(script);
    for (const std::string& answer : answers)
        scriptFile << answer << "\n";
    const std::string log = workspace.root + "/dialogs.jsonl";
    std::ofstream(log).flush();
    ::chmod(log.c_str(), 0666);
    // Qt's runtime folder would otherwise land in the temporary folder under test.
    const std::string runtime = workspace.root + "/runtime";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    if (unprivileged && ::chown(runtime.c_str(), UnprivilegedUser::kId, UnprivilegedUser::kId) != 0)
        ADD_FAILURE() << "cannot hand " << runtime << " to nobody";
    ChildOptions options;
    if (unprivileged) {
        // The build tree may lie in a folder closed to that user: it runs a copy in the workspace.
        options.executable = workspace.root + "/" + fs::read_symlink("/proc/self/exe").filename().string();
        if (!UnprivilegedUser::copyProgram("/proc/self/exe", options.executable))
            ADD_FAILURE() << "cannot copy the test program to " << options.executable;
    }
    options.workingDirectory = workspace.product;
    options.environment = {{"OSTIV_TEST_DIALOGS", script}, {"OSTIV_TEST_DIALOG_LOG", log},
                           {"TMPDIR", workspace.temp}, {"XDG_RUNTIME_DIR", runtime}, {"QT_QPA_PLATFORM", "offscreen"}};
    options.unprivileged = unprivileged;
    return options;
}

// Reads one JSON object per line. The piece after the last newline is empty and is skipped; a log
// that cannot be opened gives an empty list.
std::vector<QJsonObject> loggedDialogs(const Workspace& workspace)
{
    std::vector<QJsonObject> dialogs;
    QFile file(QString::fromStdString(workspace.root + "/dialogs.jsonl"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                dialogs.push_back(QJsonDocument::fromJson(line).object());
    return dialogs;
}

// Runs dbtrim, driven by `args` (see ProgramChild.h), in a child process.
ProgramRun runProgram(Workspace& workspace, const std::vector<std::string>& args,
                      const std::vector<std::string>& answers, bool unprivileged = false)
{
    ChildOptions options = programOptions(workspace, answers, unprivileged);
    options.args = {kRunProgram};
    options.args.insert(options.args.end(), args.begin(), args.end());
    ChildProcess child(options);
    ProgramRun run;
    // Has to come before the two lines below: output() is complete, and the child done with its
    // log, only after wait().
    run.exitCode = child.wait();
    run.said = keyValues(child.output());
    run.dialogs = loggedDialogs(workspace);
    return run;
}

// Compares the captions in order. An entry with "problem" or "unused" fails the test even when the
// captions match.
void expectCaptions(const std::vector<QJsonObject>& dialogs, const std::vector<std::string>& captions)
{
    std::vector<std::string> seen;
    for (const QJsonObject& dialog : dialogs) {
        EXPECT_FALSE(dialog.contains("problem")) << dialog.value("problem").toString().toStdString();
        EXPECT_FALSE(dialog.contains("unused"));
        seen.push_back(dialog.value("caption").toString().toStdString());
    }
    EXPECT_EQ(seen, captions);
}

TEST(Program, EndsWithExitCodeZeroAfterTheWindowHowEverItIsClosed)
{
    for (const char* way : {"exit", "close", "menu", "alt-f4"}) {
        SCOPED_TRACE(way);
        // A new workspace for each way of closing, so no log or answers carry over.
        Workspace workspace;
        const ProgramRun run = runProgram(workspace, {way}, {});
        EXPECT_EQ(run.exitCode, 0);
        // at() throws for a key that was not printed, which also fails the test. Comparing with a
        // list of one value checks that the key was said exactly once.
        EXPECT_EQ(run.said.at("title"), std::vector<std::string>{kTitle});
        EXPECT_EQ(run.said.at("caption"), std::vector<std::string>{kTitle});
        EXPECT_EQ(run.said.at("centred"), std::vector<std::string>{"1"});
        EXPECT_EQ(run.said.at("icon"), std::vector<std::string>{"16 24 32 48 64"});
        EXPECT_EQ(run.said.at("couninitialize"), std::vector<std::string>{"1"});
        // COM may be shut down only after the main window has been destroyed.
        EXPECT_EQ(run.said.at("couninitialize_with_window"), std::vector<std::string>{"0"});
        if (std::string(way) == "menu") {
            EXPECT_EQ(run.said.at("menu"), std::vector<std::string>{"关闭(&C)|Alt+F4"});
        }
        expectCaptions(run.dialogs, {});
    }
}

TEST(Program, CompactsThroughItsWindowAndDialogs)
{
    Workspace workspace;
    const ProgramRun run = runProgram(workspace, {"compact"}, {"确定", "确定"});
    EXPECT_EQ(run.exitCode, 0);
    expectCaptions(run.dialogs, {"警告", "信息"});
    EXPECT_TRUE(fs::is_empty(workspace.temp));
}

TEST(Program, WithoutCoInitializeEveryCompactionFailsAndNothingIsUninitialised)
{
    Workspace workspace;
    const std::string database = Workspace::readFile(workspace.database());
    const ProgramRun run = runProgram(workspace, {"compact", "--fail-coinit"}, {"确定", "确定"});
    // The exit code stays 0: a failed compaction is reported in a dialog and does not end the
    // program differently.
    EXPECT_EQ(run.exitCode, 0);
    expectCaptions(run.dialogs, {"警告", "错误"});
    // In COM only a successful CoInitialize is balanced by a CoUninitialize, so a failed one must
    // be followed by none.
    EXPECT_EQ(run.said.at("couninitialize"), std::vector<std::string>{"0"});
    EXPECT_EQ(Workspace::readFile(workspace.database()), database);
}

// As the unprivileged user: folders that user cannot write to stop the compaction for real.
TEST(Program, FoldersTheUserCannotWriteToMakeTheCompactionFail)
{
    struct Case {
        const char* name;
        bool tempWritable;
        bool dataWritable;
        const char* outcome;
    };
    const Case cases[] = {
        {"everything writable", true, true, "信息"},
        {"temporary folder not writable", false, true, "错误"},
        {"copy back into a data folder that is not writable", true, false, "错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace workspace;
        const std::string data = workspace.product + "/data";
        const auto own = [](const std::string& path, bool byNobody) {
            const uid_t owner = byNobody ? UnprivilegedUser::kId : 0;
            ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        };
        own(workspace.temp, c.tempWritable);
        own(data, c.dataWritable);
        for (const auto& file : fs::directory_iterator(data))
            own(file.path().string(), c.dataWritable);
        const std::string database = Workspace::readFile(workspace.database());

        const ProgramRun run = runProgram(workspace, {"compact"}, {"确定", "确定"}, true);
        EXPECT_EQ(run.exitCode, 0);
        expectCaptions(run.dialogs, {"警告", c.outcome});
        if (std::string(c.outcome) == "错误") {
            EXPECT_EQ(Workspace::readFile(workspace.database()), database);
        }
        EXPECT_TRUE(fs::is_empty(workspace.temp));
    }
}

// The program itself under X11: its window is found by its title and closes as the window manager asks.
TEST(Program, TheExecutableOpensItsWindowUnderX11AndEndsWithExitCodeZeroWhenAskedToClose)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run the tests through scripts/with-x";
    Workspace workspace;
    ChildOptions options = programOptions(workspace, {}, false);
    // Runs the built program in place of this test binary, so nothing drives the window from
    // inside and the test has to act from outside.
    options.executable = DBTRIM_EXECUTABLE;
    // Replaces the "offscreen" set by programOptions(), under which no window would appear on the
    // X display.
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    ChildProcess dbtrim(options);
    HWND window = 0;
    // 300 tries with pauses of 50 ms give the window about 15 seconds to appear.
    for (int tries = 0; tries < 300 && window == 0; ++tries) {
        window = FindWindowA(nullptr, kTitle);
        if (window == 0)
            ::usleep(50 * 1000);
    }
    // Leaving the test here still ends the program, because the destructor of dbtrim kills a child
    // that has not been reaped.
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    ASSERT_TRUE(askWindowToClose(window));
    // A program that ignores the request is killed after 20 seconds and gives -1, so it fails here
    // and does not hang the tests.
    EXPECT_EQ(dbtrim.wait(20000), 0);
    expectCaptions(loggedDialogs(workspace), {});
}

TEST(Program, AFailureEscapingStartUpShowsApplicationErrorAndGivesExitCodeOne)
{
    DialogResponder responder;
    responder.answer("OK");
    // Runs in this process, as the function returns the exit code to its caller; the responder
    // must be in place first to answer the box.
    EXPECT_EQ(ReportStartupFailure(std::runtime_error("The form resource cannot be read")), 1);
    ASSERT_EQ(responder.count(), 1);
    const DialogRecord& box = responder.records().front();
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.icon, "error");
    // The text has to name the type of the exception, the program and the exception's own message.
    EXPECT_TRUE(box.text.contains("std::runtime_error")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("dbtrim")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("The form resource cannot be read")) << box.text.toStdString();
}

}  // namespace
