// bench_sync [--repeat R] [--backup] [--keep] [N...]
// For each N (default 200, the demo's size): a product folder and a source database of N rows per table,
// made as scripts/demo makes them. dbsync's window, created offscreen as the program creates it, chooses the
// source and passes the user check; then each run times the click on "数据同步" until the completion
// message shows, on a fresh copy of the folder. The backup question is answered "&No" ("&Yes" with --backup).
// Prints best and median of R runs and the peak memory of the process that ran them.
#include "BenchSupport.h"
#include "ProductFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TForm1.h"
#include "Unit1.h"
#include "vcl/Application.h"
#include "vcl/DialogScript.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const QString kDone = QStringLiteral("数据同步完成！！！");
const QString kBackupQuestion = QStringLiteral("是否备份现有数据库文件？？？");
const QString kBackupDone = QStringLiteral("数据库备份成功，数据库备份位置为：");

// Notes when the completion message comes up, before the script answers it.
class CompletionWatch : public QObject {
public:
    CompletionWatch() { qApp->installEventFilter(this); }
    ~CompletionWatch() override { qApp->removeEventFilter(this); }
    std::optional<Clock::time_point> shownAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !shownAt) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isWindow() && DialogScript::describe(dialog).text == kDone)
                shownAt = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }
};

struct RunSettings {
    std::string templateFolder, source, work, resultFile;
    int repeat = 1;
    bool backup = false;
    bool keep = false;
};

// One synchronisation on a fresh copy of the template folder: the seconds from the click to the
// completion message. Exits the benchmark on anything but a complete, correct run.
double timeOneRun(const RunSettings& s, int index, DialogScript& script, bool& problem)
{
    const std::string folder = s.work + "/run-" + std::to_string(index);
    bench::copyTree(s.templateFolder, folder);
    // The statements name the databases relative to the working directory: the product folder.
    QDir::setCurrent(QString::fromStdString(folder));
    AppDir = QString::fromStdString(folder);

    script.add(DialogAnswer{DialogAnswer::Kind::ChooseFile, QString::fromStdString(s.source)});
    Form1->Button3->click();
    bench::require(!Form1->Panel1->isHidden() && fs::exists(folder + "/back/ostiv.mdb"), "source not chosen");
    Form1->Edit1->setText(QString::fromUtf8(kSourceUser.name));
    Form1->Edit2->setText(QString::fromUtf8(kSourceUser.password));
    Form1->Button4->click();
    bench::require(Form1->Panel1->isHidden(), "user check not passed");

    script.add(DialogAnswer{DialogAnswer::Kind::Button, s.backup ? QStringLiteral("&Yes") : QStringLiteral("&No")});
    if (s.backup)
        script.add(DialogAnswer{DialogAnswer::Kind::Button, QStringLiteral("OK")});
    script.add(DialogAnswer{DialogAnswer::Kind::Button, QStringLiteral("OK")});
    const qsizetype earlier = script.records().size();
    CompletionWatch watch;
    const Clock::time_point start = Clock::now();
    Form1->Button1->click();

    // Exactly the expected dialogs, in order, and no failure message or unanswered dialog among them.
    bench::require(!problem && script.pending().isEmpty(), "a dialog went unanswered or was unexpected");
    QStringList texts;
    for (qsizetype i = earlier; i < script.records().size(); ++i)
        texts << script.records().at(i).text;
    bench::require(texts.size() == (s.backup ? 3 : 2) && texts.first() == kBackupQuestion && texts.last() == kDone
                       && (!s.backup || texts.at(1).startsWith(kBackupDone)),
                   "the run did not end with the completion message: " + texts.join(QStringLiteral(" | ")).toStdString());
    bench::require(watch.shownAt.has_value() && !Application->Terminated(), "completion message not seen");
    for (const SyncPair& pair : kSyncPairs) {
        bench::require(bench::sameRows(folder + "/data/ostiv.mdb", pair.product, s.source, pair.product),
                       std::string("product table differs from the source: ") + pair.product);
        bench::require(bench::sameRows(folder + "/data/db.mdb", pair.staging, s.source, pair.product),
                       std::string("staging table differs from the source: ") + pair.staging);
    }
    const double seconds = std::chrono::duration<double>(*watch.shownAt - start).count();
    if (!s.keep)
        fs::remove_all(folder);
    return seconds;
}

// The child: the application and its window as dbsync's main() makes them, then the timed runs.
int runMain(const RunSettings& s, char* program)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {program, nullptr};
    TApplication app(argc, argv);
    Application->Initialize();
    Application->SetTitle(QStringLiteral("OstivLumeno"));
    QApplication::setWindowIcon(MainIcon());
    Application->CreateForm(Form1);

    DialogScript script;
    bool problem = false;
    script.onProblem = [&problem](const DialogRecord& record, const QString& what) {
        problem = true;
        std::fprintf(stderr, "dialog \"%s\": %s\n", record.text.toStdString().c_str(), what.toStdString().c_str());
    };
    std::vector<double> seconds;
    QTimer::singleShot(0, &app, [&] {
        for (int i = 0; i < s.repeat; ++i)
            seconds.push_back(timeOneRun(s, i, script, problem));
        Application->Terminate();
    });
    Application->Run();
    Application->Finish();

    std::ofstream out(s.resultFile);
    for (double t : seconds)
        out << t << "\n";
    return out && seconds.size() == static_cast<std::size_t>(s.repeat) ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_sync [--repeat R] [--backup] [--keep] [N...]   (rows per table; default 200)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (bench::isMeasureMode(argc, argv))
        return bench::measureMain(argc, argv);
    if (argc == 9 && std::string(argv[1]) == "--run") {
        RunSettings s{argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]), std::string(argv[7]) == "1",
                      std::string(argv[8]) == "1"};
        return runMain(s, argv[0]);
    }

    int repeat = 5;
    bool backup = false, keep = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            repeat = std::atoi(argv[++i]);
        else if (arg == "--backup")
            backup = true;
        else if (arg == "--keep")
            keep = true;
        else if (std::atoi(arg.c_str()) > 0)
            sizes.push_back(std::atoi(arg.c_str()));
        else
            return usage();
    }
    if (sizes.empty())
        sizes = {200};

    std::printf("%s", bench::machineDescription().c_str());
    std::printf("dbsync headless (offscreen): click on Button1 to the completion message, backup %s;"
                " best and median of %d run(s), each on a fresh copy\n",
                backup ? "yes" : "no", repeat);
    std::printf("%8s %10s %10s %10s %10s %13s\n", "rows", "product", "source", "best", "median", "peak");
    bench::WorkDir work(keep);
    for (int rows : sizes) {
        const std::string base = work.path() + "/" + std::to_string(rows);
        ProductFolderOptions options;
        options.rowsPerTable = rows;
        if (const char* password = std::getenv("OSTIV_DB_PASSWORD"))
            options.password = password;
        const std::string folder = base + "/template", source = base + "/source/ostiv.mdb";
        try {
            makeProductFolder(folder, options);
            makeSourceDatabase(source, options);
        } catch (const std::exception& e) {
            bench::require(false, std::string("cannot make the product folder: ") + e.what());
        }
        const std::string results = base + "/times.txt";
        std::fflush(stdout);
        const bench::ChildRun run = bench::runChild({bench::selfExe(), "--run", folder, source, base, results,
                                                     std::to_string(repeat), backup ? "1" : "0", keep ? "1" : "0"},
                                                    base);
        bench::require(run.ok, "the synchronisation runs failed at " + std::to_string(rows) + " rows");
        std::vector<double> times;
        std::ifstream in(results);
        for (double t; in >> t;)
            times.push_back(t);
        bench::require(times.size() == static_cast<std::size_t>(repeat), "missing run times");
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        std::printf("%8d %10s %10s %9.3fs %9.3fs %10ld kB\n", rows,
                    bench::megabytes(bench::fileBytes(folder + "/data/ostiv.mdb")).c_str(),
                    bench::megabytes(bench::fileBytes(source)).c_str(), times.front(), median, run.maxRssKb);
        std::fflush(stdout);
    }
    return 0;
}
