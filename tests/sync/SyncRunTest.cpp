// Choosing the source, the synchronisation run and its table phase, on real files.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "ProductFolder.h"
#include "SqliteFile.h"
#include "SyncFixture.h"
#include "Unit1.h"
#include "vcl/SysUtils.h"
#include "win/WinApi.h"

#include <sys/stat.h>

namespace {

const QString kDone = QStringLiteral("数据同步完成！！！");
// The line break is written as \n because lastText() turns the message's CR into LF before the
// comparison.
const QString kNotEdition = QStringLiteral("您要同步的数据库不是2005版的数据库！！！\n请选择正确数据库进行数据同步！！！");
const QString kBackupQuestion = QStringLiteral("是否备份现有数据库文件？？？");

// The bar's position each time it is painted: after every pair, since the run takes no messages.
class PaintRecorder : public QObject {
public:
    // The recorder watches the bar as an event filter and must be created before the click that
    // starts the run. Qt drops the filter when the recorder is destroyed.
    explicit PaintRecorder(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    QList<int> positions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The reset to 0 at the end is painted too; only the pairs' positions are of interest.
        if (watched == bar_ && event->type() == QEvent::Paint && bar_->value() > 0)
            positions << bar_->value();
        // False passes the event on, so the bar still paints itself.
        return false;
    }

private:
    QProgressBar* bar_;
};

// Each time the whole window is painted while no dialog is up: how many dialogs had been seen then,
// and whether the bar was showing. The run takes no messages, so only the run itself paints then.
class WindowPaints : public QObject {
public:
    WindowPaints(QWidget* window, const DialogResponder& dialogs) : window_(window), dialogs_(dialogs)
    {
        window->installEventFilter(this);
    }
    QList<std::pair<qsizetype, bool>> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint && QApplication::activeModalWidget() == nullptr
            && static_cast<QPaintEvent*>(event)->region().contains(window_->rect()))
            paints.append({dialogs_.count(), window_->findChild<QProgressBar*>()->isVisible()});
        return false;
    }

private:
    QWidget* window_;
    const DialogResponder& dialogs_;
};

// What each table of the databases holds, to tell replaced tables from untouched ones.
struct Contents {
    // Index i stands for SyncTables[i] in all three lists. The source tables are looked up under
    // the pair's product name, since the source has no names of its own in the pair.
    QList<QStringList> product, staging, source;
    // The rows of yh in the product database, which a run must leave alone.
    QStringList users;
};

class SyncRun : public SyncFixture {
protected:
    // Reads the three databases through connections of its own, which are closed on return, so it
    // can be called before and after a run. It reads the source file itself and not the copy in
    // back/, which a finished run deletes.
    Contents contents()
    {
        Contents c;
        SqliteFile product(productPath(QStringLiteral("data/ostiv.mdb")));
        SqliteFile staging(productPath(QStringLiteral("data/db.mdb")));
        SqliteFile source(source_);
        for (const TablePair& pair : SyncTables) {
            // An absent table is recorded as "missing" instead of failing the test. No real row
            // can look like that, because each value is "null" or begins with a type prefix such
            // as "i:".
            c.product << (product.hasTable(QLatin1String(pair.product)) ? product.rows(QLatin1String(pair.product)) : QStringList{"missing"});
            c.staging << (staging.hasTable(QLatin1String(pair.staging)) ? staging.rows(QLatin1String(pair.staging)) : QStringList{"missing"});
            c.source << (source.hasTable(QLatin1String(pair.product)) ? source.rows(QLatin1String(pair.product)) : QStringList{"missing"});
        }
        c.users = product.rows(QStringLiteral("yh"));
        return c;
    }

    // Source chosen and user checked: ready for Button1.
    void prepare()
    {
        // The check needs the users table that this choice opens, so the order is fixed. The
        // source is copied at this moment, and later changes to source_ do not reach the run.
        chooseSource(source_);
        checkUser(QString::fromUtf8(kSourceUser.name), QString::fromUtf8(kSourceUser.password));
        ASSERT_TRUE(form_->Panel1->isHidden());
    }

    // Holds after a run that reached its table phase, whether it succeeded or failed there. As the
    // source copy is gone, another run needs prepare() again.
    void expectClosingStep()
    {
        EXPECT_FALSE(form_->ADOConnet.Connected());
        EXPECT_FALSE(form_->ADOConnet0.Connected());
        EXPECT_FALSE(QFileInfo::exists(sourceCopy()));
    }

    // Sorted by name, so two listings can be compared directly.
    QStringList dataFiles() { return QDir(productPath(QStringLiteral("data"))).entryList(QDir::Files, QDir::Name); }
};

TEST_F(SyncRun, WholeRoadWithBackupReplacesEveryTable)
{
    const QByteArray before = bytesOf(productPath(QStringLiteral("data/ostiv.mdb")));
    const Contents old = contents();
    prepare();
    PaintRecorder bar(form_->prs);
    const QString backup = product_ + QStringLiteral("/data/") + BackupDateText(DateToStr(QDate::currentDate())) + QStringLiteral(".mdb");
    dialogs_->answer(QStringLiteral("&Yes")).answer(QStringLiteral("OK")).answer(QStringLiteral("OK"));
    const qsizetype earlier = dialogs_->count();
    WindowPaints window(form_, *dialogs_);
    click(form_->Button1);
    // Drawn whole once the backup message has closed, before the bar shows: nothing else would paint
    // over what the message left on the screen until the phase ends.
    EXPECT_TRUE(window.paints.contains(std::pair<qsizetype, bool>(earlier + 2, false)));

    ASSERT_EQ(dialogs_->count(), earlier + 3);
    const DialogRecord& question = dialogs_->records().at(earlier);
    EXPECT_EQ(question.caption, QStringLiteral("Warning"));
    EXPECT_EQ(question.icon, QStringLiteral("warning"));
    EXPECT_EQ(question.text, kBackupQuestion);
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    EXPECT_EQ(question.defaultButton, QStringLiteral("&Yes"));
    EXPECT_EQ(shown(dialogs_->records().at(earlier + 1).text), QStringLiteral("数据库备份成功，数据库备份位置为：\n") + backup);
    EXPECT_EQ(dialogs_->records().at(earlier + 1).caption, QStringLiteral("OstivLumeno"));
    EXPECT_EQ(lastText(), kDone);
    EXPECT_EQ(dialogs_->records().last().buttons, QStringList{QStringLiteral("OK")});

    const Contents now = contents();
    for (std::size_t i = 0; i < SyncTables.size(); ++i) {
        const QString product = QLatin1String(SyncTables[i].product);
        EXPECT_NE(old.product[i], now.source[i]) << product.toStdString() << ": the source must differ to tell";
        EXPECT_EQ(now.product[i], now.source[i]) << product.toStdString();
        EXPECT_EQ(now.staging[i], now.source[i]) << SyncTables[i].staging;
    }
    {
        SqliteFile product(productPath(QStringLiteral("data/ostiv.mdb")));
        SqliteFile staging(productPath(QStringLiteral("data/db.mdb")));
        SqliteFile source(source_);
        for (const TablePair& pair : SyncTables) {
            EXPECT_EQ(product.columns(QLatin1String(pair.product)), source.columns(QLatin1String(pair.product)));
            EXPECT_EQ(staging.columns(QLatin1String(pair.staging)), source.columns(QLatin1String(pair.product)));
        }
    }
    EXPECT_EQ(now.users, old.users);
    EXPECT_EQ(bytesOf(backup), before);
    expectClosingStep();
    EXPECT_TRUE(form_->prs->isHidden());
    EXPECT_EQ(form_->prs->value(), 0);
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
    EXPECT_TRUE(form_->Edit2->text().isEmpty());
    EXPECT_TRUE(form_->Panel1->isHidden());
    // 4 more after each pair up to the full bar, painted at once; the bar may paint itself a second time
    // when its value changes, so repeated positions are taken together.
    QList<int> distinct;
    for (const int position : bar.positions)
        if (distinct.isEmpty() || distinct.last() != position)
            distinct << position;
    QList<int> expected;
    for (int pair = 1; pair <= 30; ++pair)
        expected << 4 * pair;
    EXPECT_EQ(distinct, expected);
    // Full from pair 30 on, and painted again after each of pairs 31 to 34.
    EXPECT_GE(bar.positions.count(120), 5);
    EXPECT_FALSE(Application->Terminated());

    // The source copy is gone: the next run stops at once.
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("您的同步数据库文件还没有拷贝到“back”文件夹下！！！\n请拷贝或者选择源数据！！！"));
}

TEST_F(SyncRun, AnythingButYesMakesNoBackup)
{
    // Each case queues its own answer on the responder, since Esc and the close box are not button
    // texts.
    const std::pair<const char*, std::function<void(DialogResponder&)>> answers[] = {
        {"No", [](DialogResponder& d) { d.answer(QStringLiteral("&No")); }},
        {"Esc", [](DialogResponder& d) { d.answerEscape(); }},
        {"close box", [](DialogResponder& d) { d.answerClose(); }},
    };
    const QStringList files = dataFiles();
    for (const auto& [what, answer] : answers) {
        // Every pass is a complete run that deletes the source copy, so the source must be chosen
        // and the user checked anew each time.
        prepare();
        answer(*dialogs_);
        dialogs_->answer(QStringLiteral("OK"));
        const qsizetype earlier = dialogs_->count();
        click(form_->Button1);
        // Two dialogs, the question and the closing message, mean that no message about a backup
        // came between them.
        ASSERT_EQ(dialogs_->count(), earlier + 2) << what;
        EXPECT_EQ(shown(dialogs_->records().at(earlier).text), kBackupQuestion) << what;
        EXPECT_EQ(lastText(), kDone) << what;
        // The list was taken before the first pass, so a backup file left by any pass would show.
        EXPECT_EQ(dataFiles(), files) << what;
        expectClosingStep();
    }
}

TEST_F(SyncRun, RefusalsBeforeTheRunLeaveEverythingAsItWas)
{
    // No main program and no source copy: only the first message.
    QFile::remove(productPath(QStringLiteral("ostiv.exe")));
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    // Both conditions fail here, so a single dialog shows that the run stops at the first one.
    ASSERT_EQ(dialogs_->count(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("您安装的数据同步与系统不在同一文件夹下！！！\n请重新安装数据同步！！！"));
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));

    // The main program back, still no source copy.
    QFile(productPath(QStringLiteral("ostiv.exe"))).open(QIODevice::WriteOnly);
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("您的同步数据库文件还没有拷贝到“back”文件夹下！！！\n请拷贝或者选择源数据！！！"));
    EXPECT_FALSE(form_->ADOConnet0.Connected());
    EXPECT_FALSE(form_->ADOConnet.Connected());
    EXPECT_TRUE(form_->Panel1->isHidden());

    // Source chosen, no check yet: the source is opened again, then the run is refused.
    chooseSource(source_);
    // A name in the field is not enough, because Button4 has not been clicked. It must still be
    // there after the refusal: opening the source again does not empty the fields as choosing it
    // does.
    form_->Edit1->setText(QStringLiteral("店长"));
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("请输入源数据库的注册名及密码！！！"));
    EXPECT_FALSE(form_->Panel1->isHidden());
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("店长"));
    EXPECT_TRUE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->ads1.Active());
    EXPECT_FALSE(form_->ADOConnet.Connected());
    EXPECT_TRUE(QFileInfo::exists(sourceCopy()));
}

TEST_F(SyncRun, SourceCopyLeftInBackServesAfterACheck)
{
    // The copy is put in place without the file dialog, so the first click on Button1 has to open
    // it and show the panel. Only after the check does a second click run the synchronisation.
    ASSERT_TRUE(QFile::copy(source_, sourceCopy()));
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("请输入源数据库的注册名及密码！！！"));
    EXPECT_FALSE(form_->Panel1->isHidden());

    checkUser(QString::fromUtf8(kSourceUser.name), QString::fromUtf8(kSourceUser.password));
    ASSERT_TRUE(form_->Panel1->isHidden());
    dialogs_->answer(QStringLiteral("&No")).answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), kDone);
    const Contents now = contents();
    // Compares all pairs at once; both lists follow the order of SyncTables.
    EXPECT_EQ(now.product, now.source);
    expectClosingStep();
}

TEST_F(SyncRun, NameOfBlanksPassesTheRunsTestOfTheName)
{
    {
        SqliteFile source(source_);
        // The users must be deleted before the source is chosen, because the form works on the
        // copy made then.
        source.exec(QStringLiteral("DELETE FROM yh"));
    }
    chooseSource(source_);
    // An empty users table: empty fields pass the check, but the run wants a name.
    checkUser(QString(), QString());
    ASSERT_TRUE(form_->Panel1->isHidden());
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("请输入源数据库的注册名及密码！！！"));
    EXPECT_FALSE(form_->Panel1->isHidden());

    // One blank passes the check against the empty table just as the empty name did. The run takes
    // it as a name because it is not empty, so it goes on to the backup question.
    checkUser(QStringLiteral(" "), QString());
    ASSERT_TRUE(form_->Panel1->isHidden());
    dialogs_->answer(QStringLiteral("&No")).answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), kDone);
}

// Two openings are made to fail in turn, the source's and then the product's. In both cases the
// source copy must still be there, which tells that the closing step was not reached.
TEST_F(SyncRun, ExceptionsOfTheOpeningsReachTheExceptionDialogWithoutTheClosingStep)
{
    // The source copy is not a database.
    prepare();
    {
        QFile garbage(sourceCopy());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write(QByteArray(4096, 'x'));
    }
    // One answer is enough: opening the source fails before the backup question is asked.
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(dialogs_->records().last().icon, QStringLiteral("error"));
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
    // The connection was open after prepare(), so a closed one shows that the run closes it before
    // trying to open the copy again.
    EXPECT_FALSE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(QFileInfo::exists(sourceCopy()));

    // The product database missing: the source is open, the product connection fails.
    prepare();
    // Removed after prepare() and before the click, so the source side is in order and only the
    // product connection can fail.
    QFile::remove(productPath(QStringLiteral("data/ostiv.mdb")));
    // The question comes before the product database is opened, so it needs its answer even though
    // the opening then fails.
    dialogs_->answer(QStringLiteral("&No")).answer(QStringLiteral("OK"));
    const qsizetype earlier = dialogs_->count();
    click(form_->Button1);
    ASSERT_EQ(dialogs_->count(), earlier + 2);
    EXPECT_EQ(dialogs_->records().last().icon, QStringLiteral("error"));
    EXPECT_TRUE(form_->ADOConnet0.Connected());
    EXPECT_FALSE(form_->ADOConnet.Connected());
    EXPECT_TRUE(QFileInfo::exists(sourceCopy()));
    EXPECT_TRUE(form_->Panel1->isHidden());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(SyncRun, FailedBackupCancelsTheRun)
{
    const QByteArray before = bytesOf(productPath(QStringLiteral("data/ostiv.mdb")));
    const QStringList files = dataFiles();
    prepare();
    const QString backup = product_ + QStringLiteral("/data/") + BackupDateText(DateToStr(QDate::currentDate())) + QStringLiteral(".mdb");
    dialogs_->answer(QStringLiteral("&Yes")).answer(QStringLiteral("OK"));
    // Set after prepare(), because choosing the source makes a copy too and would fail first.
    win::testing::failCopyAfterBytes(1000);
    click(form_->Button1);
    win::testing::failCopyAfterBytes(-1);
    EXPECT_EQ(lastText(), QStringLiteral("数据库备份失败，数据同步已取消！！！\n") + backup);
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
    EXPECT_FALSE(form_->ADOConnet.Connected());
    // A failed backup must stop the run before any table is touched, so the product file is
    // compared byte for byte.
    EXPECT_EQ(bytesOf(productPath(QStringLiteral("data/ostiv.mdb"))), before);
    EXPECT_EQ(dataFiles(), files);  // no half-written backup either
    // The copy stays, unlike after a finished run.
    EXPECT_TRUE(QFileInfo::exists(sourceCopy()));
    EXPECT_FALSE(Application->Terminated());
}

// A product database that is no regular file (here a FIFO, whose opening would wait for a writer for
// good) fails the backup at once, and the run is cancelled.
TEST_F(SyncRun, ProductDatabaseThatIsNoFileFailsTheBackupAtOnce)
{
    const QString database = productPath(QStringLiteral("data/ostiv.mdb"));
    ASSERT_TRUE(QFile::remove(database));
    ASSERT_EQ(::mkfifo(QFile::encodeName(database).constData(), 0644), 0);
    const QStringList files = dataFiles();
    prepare();
    const QString backup = product_ + QStringLiteral("/data/") + BackupDateText(DateToStr(QDate::currentDate())) + QStringLiteral(".mdb");
    dialogs_->answer(QStringLiteral("&Yes")).answer(QStringLiteral("OK"));
    click(form_->Button1);
    EXPECT_EQ(lastText(), QStringLiteral("数据库备份失败，数据同步已取消！！！\n") + backup);
    EXPECT_EQ(dataFiles(), files);
    EXPECT_TRUE(QFileInfo(database).exists() && !QFileInfo(database).isFile()) << "the FIFO stays as it was";
    EXPECT_FALSE(form_->ADOConnet.Connected());
    EXPECT_FALSE(Application->Terminated());
}

// Each failure of the table phase: which pairs stand replaced, and where the bar stopped.
struct PhaseFailure {
    const char* what;
    // Any text other than "source" and "staging" is taken as the product database.
    const char* database;  // "source", "staging" or "product"
    const char* dropTable;
    // A position in SyncTables counted from 1. dropTable must belong to that pair, so a change in
    // the order of SyncTables means changing the cases too.
    int failingPair;       // 1-based; 0: the edition check
    // True where the product table is the missing one: the staging table has been filled by then,
    // and that work is kept.
    bool stagingOfFailingPairReplaced;
};

// GoogleTest finds this by argument lookup and prints the case's text instead of the raw bytes of
// the struct.
void PrintTo(const PhaseFailure& c, std::ostream* out) { *out << c.what; }

class TablePhaseFailure : public SyncRun, public ::testing::WithParamInterface<PhaseFailure> {};

// Drops one table, runs without a backup and checks every pair against the place of the failure:
// replaced before it, untouched after it.
TEST_P(TablePhaseFailure, StopsAtTheFirstFailureThenClosesAndEnds)
{
    const PhaseFailure& c = GetParam();
    {
        const QString file = QLatin1String(c.database) == QLatin1String("source") ? source_
                           : QLatin1String(c.database) == QLatin1String("staging") ? productPath(QStringLiteral("data/db.mdb"))
                                                                                  : productPath(QStringLiteral("data/ostiv.mdb"));
        // The drop comes before prepare(), so a table dropped from the source is missing from its
        // copy in back/ as well.
        SqliteFile(file).exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.dropTable)));
    }
    // Read after the drop, so the dropped table counts as "missing" in the old state and must
    // still be missing after the run.
    const Contents old = contents();
    prepare();
    PaintRecorder bar(form_->prs);
    dialogs_->answer(QStringLiteral("&No")).answer(QStringLiteral("OK"));
    click(form_->Button1);

    EXPECT_EQ(lastText(), kNotEdition);
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
    // Unlike the refusals and the failed backup, a failure in this phase also ends the program.
    EXPECT_TRUE(Application->Terminated());
    expectClosingStep();
    const Contents now = contents();
    const int k = c.failingPair;
    for (int i = 0; i < 34; ++i) {
        const char* table = SyncTables[i].product;
        // i counts from 0 and k from 1. With k = 5, indexes 0 to 3 are replaced, index 4 is the
        // failing pair and the rest are untouched. With k = 0 the condition is false for every
        // index, so nothing may have changed.
        if (i + 1 < k) {
            EXPECT_EQ(now.product[i], now.source[i]) << table << " replaced";
            EXPECT_EQ(now.staging[i], now.source[i]) << table << " staged";
        } else {
            EXPECT_EQ(now.product[i], old.product[i]) << table << " kept";
            // For pair 20 the product table is missing, so its staging table already holds the
            // source rows. For pair 12 the source table is missing, and the staging table must
            // have its old rows back.
            if (i + 1 == k && c.stagingOfFailingPairReplaced)
                EXPECT_EQ(now.staging[i], now.source[i]) << table << " staged";
            else
                EXPECT_EQ(now.staging[i], old.staging[i]) << table << " staging kept";
        }
    }
    EXPECT_EQ(now.users, old.users);
    // The edition check fails before the bar is shown, so nothing was painted either.
    if (k == 0) {
        EXPECT_TRUE(form_->prs->isHidden());
        EXPECT_TRUE(bar.positions.isEmpty());
    } else {
        EXPECT_FALSE(form_->prs->isHidden());
        // The bar stops after the last complete pair: 0 for pair 1, 16 for pair 5, 76 for pair 20.
        // For pair 31 it is 4 * 30 = 120, the full bar.
        EXPECT_EQ(form_->prs->value(), std::min(4 * (k - 1), 120));
    }
    // A successful run empties this field, a failed one leaves the checked name in it.
    EXPECT_EQ(form_->Edit1->text(), QString::fromUtf8(kSourceUser.name));
}

// The cases cover the check before the first pair, the first pair, pairs in the middle and one
// after the bar is full. Test names may hold only letters, digits and underscores, so they are
// built from the index, as in "case0", and the descriptive text is left to PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Cases, TablePhaseFailure,
    ::testing::Values(PhaseFailure{"source without todayrt", "source", "todayrt", 0, false},
                      PhaseFailure{"staging table of pair 1 missing", "staging", "cgd", 1, false},
                      PhaseFailure{"staging table of pair 5 missing", "staging", "xl", 5, false},
                      PhaseFailure{"staging table of pair 31 missing", "staging", "txjtjh", 31, false},
                      // The copy into the staging table fails: its drop is undone.
                      PhaseFailure{"source table of pair 12 missing", "source", "sk", 12, false},
                      PhaseFailure{"product table of pair 20 missing", "product", "yybf", 20, true},
                      PhaseFailure{"product table of pair 10 missing", "product", "kh", 10, true}),
    [](const ::testing::TestParamInfo<PhaseFailure>& info) { return "case" + std::to_string(info.index); });

}  // namespace
