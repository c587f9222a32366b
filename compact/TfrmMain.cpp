/*
 * Builds the skinned window of a tool that compacts a Jet database and carries out the compaction.
 * After confirmation, the click handler derives the database path from the working directory and
 * passes it to the engine through COM calls bound by name. The engine writes a compacted copy to a
 * temporary file, which is then copied over the database. The outcome is a single bool, so the
 * user sees one success or one failure message.
 */
#include "TfrmMain.h"

#include "ui_TfrmMain.h"

#include "bsf/TbsBusinessSkinForm.h"
#include "bsf/TbsCompressedStoredSkin.h"
#include "bsf/TbsSkinButton.h"
#include "bsf/TbsSkinData.h"
#include "bsf/TbsSkinMessage.h"
#include "com/Com.h"
#include "jet/Jet.h"
#include "vcl/Application.h"
#include "win/WinApi.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

TfrmMain* frmMain = nullptr;

namespace {
const QString kConfirmText = QStringLiteral("压缩数据库操作可能会需要很长时间，期间请不要关闭本程序");
const QString kSuccessText = QStringLiteral("压缩数据库成功");
const QString kFailureText =
    QStringLiteral("压缩失败，可能是您的计算机中没有安装 ADO 引擎，或者是数据库文件正被其它程序打开");

QByteArray storedSkinOfResources()
{
    QFile file(QStringLiteral(":/skins/compact.skin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string jetConnectionString(const std::string& path, const std::string& password)
{
    // Quoted where needed, so that a path or password cannot add keywords of its own.
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + jet::ConnectionString::quoteValue(path) +
           ";Jet OLEDB:Database Password=" + jet::ConnectionString::quoteValue(password) + ";";
}

// Releases the engine on every way out of the compaction.
struct DispatchReference {
    // Stays null until the engine has been created, so leaving earlier releases nothing.
    IDispatch* object = nullptr;
    ~DispatchReference()
    {
        if (object)
            object->Release();
    }
};

// Turns a failing HRESULT into an exception that names the step, so the COM calls can follow one
// another without nested tests. Success codes other than S_OK pass.
void check(HRESULT result, const char* what)
{
    if (FAILED(result))
        throw std::runtime_error(std::string(what) + " failed");
}
}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : TfrmMain(storedSkinOfResources(), parent) {}

TfrmMain::TfrmMain(const QByteArray& compressedSkin, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmMain>())
{
    ui_->setupUi(this);
    // These objects take the form as parent, so Qt deletes them with it and the raw pointers own
    // nothing.
    bsBusinessSkinForm1 = new TbsBusinessSkinForm(this);
    bsSkinData1 = new TbsSkinData(this);
    bsCompressedStoredSkin1 = new TbsCompressedStoredSkin(this);
    bsSkinButton1 = ui_->bsSkinButton1;
    bsSkinButton2 = ui_->bsSkinButton2;
    SkinMessage = new TbsSkinMessage(this);
    Label1 = ui_->Label1;
    // Fonts standing in for the form's are taller: let the note keep all its lines, short of the buttons.
    const int noteHeight = Label1->heightForWidth(Label1->width());
    const int roomAbove = bsSkinButton1->y() - Label1->y() - 4;
    // The label never shrinks and ends at least 4 pixels above the button. With the label at y 20
    // and height 40 and the button at y 100, there is room for 76: a wanted 90 becomes 76, a
    // wanted 30 stays 40. The form must leave room for the label's present height, since clamp
    // needs its lower bound not to exceed the upper one.
    Label1->resize(Label1->width(), std::clamp(noteHeight, Label1->height(), roomAbove));

    bsCompressedStoredSkin1->FileName = QStringLiteral("skin.ini");
    bsCompressedStoredSkin1->CompressedData = compressedSkin;
    bsSkinData1->SetCompressedStoredSkin(bsCompressedStoredSkin1);

    SkinMessage->SkinData = bsSkinData1;
    SkinMessage->CtrlSkinData = bsSkinData1;
    for (TbsSkinButton* button : {bsSkinButton1, bsSkinButton2})
        button->SetSkinData(bsSkinData1);
    bsBusinessSkinForm1->SetSkinData(bsSkinData1);
    // Comes after setupUi, because it moves the children that exist by then into the client area,
    // and after SetSkinData, so that its first styling already finds the skin.
    bsBusinessSkinForm1->Attach();

    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { Guarded([this] { bsSkinButton1Click(bsSkinButton1); }); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] { Guarded([this] { bsSkinButton2Click(bsSkinButton2); }); });
}

// Defined here, where Ui::TfrmMain is complete; the header only declares that type, and unique_ptr
// needs the full one to delete it.
TfrmMain::~TfrmMain() = default;

void TfrmMain::bsSkinButton2Click(QObject* /*Sender*/)
{
    close();
}

void TfrmMain::bsSkinButton1Click(QObject* /*Sender*/)
{
    // Read before the question appears, so the path does not depend on what happens to the working
    // directory while the dialog is open.
    const std::optional<std::string> workingDirectory = WorkingDirectory();
    if (SkinMessage->MessageDlg(kConfirmText, mtWarning, {mbOK, mbCancel}, 0) != mrOk)
        return;
    // A working directory that cannot be read is a failure, never some other folder.
    const bool compacted =
        workingDirectory && CompactAndRepair(*workingDirectory + "/data/ostiv.mdb", DatabasePassword());
    if (compacted)
        SkinMessage->MessageDlg(kSuccessText, mtInformation, {mbOK}, 0);
    else
        SkinMessage->MessageDlg(kFailureText, mtError, {mbOK}, 0);
}

bool TfrmMain::CompactAndRepair(const std::string& databasePath, const std::string& password)
{
    bool result = false;
    const std::string tempDirectory = GetTempDirectory();
    std::vector<char> name(MAX_PATH + 1, '\0');
    // With 0 as the number, the call picks an unused name and creates an empty file under it.
    GetTempFileNameA(tempDirectory.c_str(), "~QZV", 0, name.data());
    const std::string tempFile(name.data());
    // Only the name is wanted: the engine refuses a destination that already exists. If the
    // placeholder cannot be removed, the method gives up with the database untouched.
    if (!DeleteFileA(tempFile))
        return false;

    // Lives outside the try block, so the engine is released as the method returns, after the copy
    // or the handler.
    DispatchReference engine;
    try {
        CLSID clsid;
        check(CLSIDFromProgID("JRO.JetEngine", &clsid), "CLSIDFromProgID");
        void* object = nullptr;
        check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID::IDispatch, &object),
              "CoCreateInstance");
        engine.object = static_cast<IDispatch*>(object);

        // Both strings carry the same password, so the compacted copy is written under the one
        // that opens the database.
        const std::string destination = jetConnectionString(tempFile, password);
        const std::string source = jetConnectionString(databasePath, password);

        DISPID compactDatabase = 0;
        check(engine.object->GetIDsOfNames("CompactDatabase", &compactDatabase), "GetIDsOfNames");
        EXCEPINFO error;
        // The engine's own description is preferred as the error text; the fixed text serves when
        // it gives none.
        if (FAILED(engine.object->Invoke(compactDatabase, {source, destination}, &error)))
            throw std::runtime_error(error.description.empty() ? "CompactDatabase failed" : error.description);

        // FALSE allows overwriting. This is the method's only write to the database path, reached
        // after the engine has reported success, and its outcome alone decides the result; the
        // temporary file is deleted either way.
        result = CopyFileA(tempFile, databasePath, FALSE) != FALSE;
        DeleteFileA(tempFile);
    } catch (...) {
        // Every failure of the engine work is the one false result.
    }
    return result;
}

std::string GetTempDirectory()
{
    // The buffer is zero-filled, so a failed call leaves an empty string. A slash is added only
    // where it is missing: "/tmp" becomes "/tmp/", while "/tmp/" stays as it is.
    std::vector<char> buffer(MAX_PATH, '\0');
    GetTempPathA(MAX_PATH, buffer.data());
    std::string directory(buffer.data());
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

std::optional<std::string> WorkingDirectory()
{
    DWORD size = MAX_PATH + 1;
    // The directory may grow between the calls; ask again with the size the last call needed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<char> buffer(size, '\0');
        // Success returns the length without the terminating zero, a buffer too small the size
        // needed with it; hence the strict comparison below. With MAX_PATH at 260, a path of 300
        // characters first returns 301, and the second call with 301 returns 300 and fits. Zero
        // means failure.
        const DWORD length = GetCurrentDirectoryA(size, buffer.data());
        if (length == 0)
            return std::nullopt;
        if (length < size)
            return std::string(buffer.data(), length);
        size = length;
    }
    return std::nullopt;
}

std::string DatabasePassword()
{
    const char* setting = std::getenv("OSTIV_DB_PASSWORD");
    return setting ? std::string(setting) : std::string("qodratvhl4829");
}
