#include "TForm1.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "Unit1.h"
#include "ui_TForm1.h"
#include "vcl/Application.h"
#include "vcl/SysUtils.h"
#include "win/WinApi.h"

TForm1* Form1 = nullptr;

namespace {

const char* const kMainWindowTitle = "OstivKelvoLumeno2004";

QString SourceCopyPath() { return AppDir + QStringLiteral("/back/ostiv.mdb"); }
QString ProductDatabasePath() { return AppDir + QStringLiteral("/data/ostiv.mdb"); }

std::string Local(const QString& path) { return path.toStdString(); }

// Runs the statements on one connection as one transaction, so that a failed copy restores its drop.
void ExecuteInTransaction(TADOConnection& connection, TADOCommand& command, const QString& drop, const QString& copy)
{
    connection.BeginTrans();
    try {
        command.CommandText = drop;
        command.Execute();
        command.CommandText = copy;
        command.Execute();
        connection.CommitTrans();
    } catch (...) {
        if (connection.InTransaction())
            connection.RollbackTrans();
        throw;
    }
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>())
{
    Q_INIT_RESOURCE(sync);
    ui_->setupUi(this);
    Button1 = ui_->Button1;
    prs = ui_->prs;
    Memo1 = ui_->Memo1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    Panel1 = ui_->Panel1;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Button4 = ui_->Button4;

    // The form's fixed frame: system menu and close box only, not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(433, 186);
    // Form resources hold fonts in points; the window's characters are 12 pixels high at any resolution.
    QFont characters = font();
    characters.setPixelSize(12);
    setFont(characters);

    adc.Connection = &ADOConnet;
    ADOConnet.LoginPrompt = false;
    ADOConnet.Mode = cmShareDenyNone;
    ADOConnet.Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    ADOConnet0.LoginPrompt = false;
    ADOConnet0.Mode = cmShareDenyNone;
    ADOConnet0.Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    adc0.Connection = &ADOConnet0;
    SkinData1.Active = true;
    SkinData1.SkinFormtype = sfMainform;
    SkinData1.SkinControls = xcMainMenu | xcPopupMenu | xcToolbar | xcControlbar | xcCombo | xcCheckBox | xcRadioButton
                             | xcProgress | xcScrollbar | xcEdit | xcButton | xcBitBtn | xcSpeedButton | xcPanel
                             | xcGroupBox | xcStatusBar | xcTab | xcSystemMenu;
    SkinData1.DisableTag = 99;
    SkinData1.Options = 0;
    SkinData1.MenuUpdate = true;
    SkinData1.MenuMerge = false;
    // Edit2 shows each character as "*": a rule of the form, since a control with a sheet of its own
    // keeps no font of the form.
    SkinData1.Apply(this, QStringLiteral(":/skins/sync.qss"),
                    QStringLiteral("QLineEdit#Edit2 { lineedit-password-character: 42; }"));
    OpenDialog1.Filter = QStringLiteral("KelvoLumeno数据库(Ostiv.mdb)|*.mdb");
    OpenDialog1.Options = ofHideReadOnly | ofNoChangeDir | ofEnableSizing;
    ads3.Connection = &ADOConnet0;
    ads1.Connection = &ADOConnet0;

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(this); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(this); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(this); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(this); }); });

    Button3->setFocus();

    Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(QObject*)
{
    LoginFailures = 0;
    AppDir = ExecutableFolder(QString::fromStdString(GetModuleFileNameA()));
    const HWND window = FindWindowA(nullptr, kMainWindowTitle);
    if (window == 0)
        return;
    MessageBeep(1);
    Application->MessageBox(QStringLiteral("OstivKelvoLumeno2004已在运行！！！\r请关闭，然后才能进行数据同步！"),
                            QStringLiteral("提示"), MB_ICONINFORMATION);
    ShowWindow(window, SW_RESTORE);
    Application->Terminate();
}

void TForm1::Button2Click(QObject*)
{
    close();
}

void TForm1::OpenSourceConnection()
{
    if (ADOConnet0.Connected())
        ADOConnet0.SetConnected(false);
    ADOConnet0.SetConnectionString(BuildConnectionString(SourceCopyPath()));
    ADOConnet0.LoginPrompt = false;
    ADOConnet0.Open(QStringLiteral("Admin"), QString());
}

// A writer that died inside a commit leaves the file incomplete without its journal. Opening the
// database through the engine rolls that back, so that a copy of the file alone holds the database.
// A database that cannot be opened is left to the copy and the opening of the run to report.
void TForm1::SettleProductDatabase()
{
    try {
        ADOConnet.SetConnectionString(BuildConnectionString(ProductDatabasePath()));
        ADOConnet.Open(QStringLiteral("Admin"), QString());
    } catch (const std::exception&) {
    }
    ADOConnet.SetConnected(false);
}

// The registered users of the source just opened, read afresh.
void TForm1::OpenUsersTable()
{
    ads1.SetActive(false);
    ads1.SetCommandText(QStringLiteral("select * from yh"));
    ads1.SetActive(true);
}

void TForm1::Button3Click(QObject*)
{
    if (!OpenDialog1.Execute(this) || OpenDialog1.FileName.isEmpty())
        return;
    // Opening an older copy would let the user check and sync a source he did not choose now.
    if (!CopyFileA(Local(OpenDialog1.FileName), Local(SourceCopyPath()), FALSE)) {
        ShowMessage(QStringLiteral("源数据库文件复制失败，请重新选择源数据库！！！"));
        return;
    }
    OpenSourceConnection();
    Edit1->setText(QString());
    Edit2->setText(QString());
    Panel1->setVisible(true);
    OpenUsersTable();
}

void TForm1::Button4Click(QObject*)
{
    bool passed = false;
    if (Trim(Edit1->text()) == ads1.FieldByName(QStringLiteral("yhname"))->AsString())
        passed = Trim(Edit2->text()) == ads1.FieldByName(QStringLiteral("yhpass"))->AsString();
    if (passed) {
        Panel1->setVisible(false);
        return;
    }
    ++LoginFailures;
    if (LoginFailures >= 3) {
        ShowMessage(QStringLiteral("验证超过限定次数，系统退出！！！"));
        Application->Terminate();
        return;
    }
    ShowMessage(QStringLiteral("输入的信息有错误，请重新输入！！！"));
    Edit2->setText(QString());
    Edit1->setFocus();
}

void TForm1::Button1Click(QObject*)
{
    if (!FileExists(Local(AppDir + QStringLiteral("/ostiv.exe")))) {
        ShowMessage(QStringLiteral("您安装的数据同步与系统不在同一文件夹下！！！\r请重新安装数据同步！！！"));
        return;
    }
    if (!FileExists(Local(SourceCopyPath()))) {
        ShowMessage(QStringLiteral("您的同步数据库文件还没有拷贝到“back”文件夹下！！！\r请拷贝或者选择源数据！！！"));
        return;
    }
    OpenSourceConnection();
    OpenUsersTable();

    if (Edit1->text().isEmpty() || !Panel1->isHidden()) {
        ShowMessage(QStringLiteral("请输入源数据库的注册名及密码！！！"));
        Panel1->setVisible(true);
        return;
    }

    if (MessageDlg(QStringLiteral("是否备份现有数据库文件？？？"), mtWarning, {mbYes, mbNo}, 0) == mrYes) {
        const QString dateText = BackupDateText(DateToStr(QDate::currentDate()));
        const QString backupName = AppDir + QStringLiteral("/data/") + dateText + QStringLiteral(".mdb");
        SettleProductDatabase();
        // Without the backup the user asked for, the run must not touch the data it was to keep.
        if (!CopyFileA(Local(ProductDatabasePath()), Local(backupName), FALSE)) {
            ShowMessage(QStringLiteral("数据库备份失败，数据同步已取消！！！\r") + backupName);
            return;
        }
        ShowMessage(QStringLiteral("数据库备份成功，数据库备份位置为：\r") + backupName);
    }

    ADOConnet.SetConnectionString(BuildConnectionString(ProductDatabasePath()));
    ADOConnet.LoginPrompt = false;
    ADOConnet.Open(QStringLiteral("Admin"), QString());

    // The phase takes no messages until it ends: what the closed messages uncovered is drawn now.
    repaint();
    try {
        RunTablePhase();
    } catch (...) {
        ShowMessage(QStringLiteral("您要同步的数据库不是2005版的数据库！！！\r请选择正确数据库进行数据同步！！！"));
        Application->Terminate();
    }

    ADOConnet.SetConnected(false);
    ADOConnet0.SetConnected(false);
    DeleteFileA(Local(SourceCopyPath()));
}

void TForm1::RunTablePhase()
{
    ads3.SetActive(false);
    ads3.SetCommandText(QStringLiteral("select * from todayrt"));
    ads3.SetActive(true);
    prs->setVisible(true);
    for (const TablePair& pair : SyncTables) {
        CopyPair(pair);
        // The bar keeps within its range: past the maximum it stays full.
        prs->setValue(std::min(prs->value() + 4, prs->maximum()));
        // The loop takes no messages, so the bar is painted here or not at all.
        prs->repaint();
    }
    prs->setValue(0);
    prs->setVisible(false);
    Edit1->setText(QString());
    Edit2->setText(QString());
    ShowMessage(QStringLiteral("数据同步完成！！！"));
}

void TForm1::CopyPair(const TablePair& pair)
{
    const std::array<QString, 4> statements = PairStatements(pair);
    ExecuteInTransaction(ADOConnet0, adc0, statements[0], statements[1]);
    ExecuteInTransaction(ADOConnet, adc, statements[2], statements[3]);
}
