// The main window of dbtrim: a note on how often to compact, the compaction button and the exit
// button, drawn with the stored skin.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class TbsBusinessSkinForm;
class TbsCompressedStoredSkin;
class TbsSkinButton;
class TbsSkinData;
class TbsSkinMessage;
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Built from the form resource with the stored skin of the program's resources.
    explicit TfrmMain(QWidget* parent = nullptr);
    // The same with another stored skin (qCompress'ed description; empty: no skin).
    explicit TfrmMain(const QByteArray& compressedSkin, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TbsBusinessSkinForm* bsBusinessSkinForm1;
    TbsSkinData* bsSkinData1;
    TbsCompressedStoredSkin* bsCompressedStoredSkin1;
    TbsSkinButton* bsSkinButton1;
    TbsSkinButton* bsSkinButton2;
    TbsSkinMessage* SkinMessage;
    QLabel* Label1;

    void bsSkinButton1Click(QObject* Sender);
    void bsSkinButton2Click(QObject* Sender);

    // Compacts the database at `databasePath` into a temporary file and copies it back over the
    // database. True once the database file holds the compacted copy; false on every failure.
    bool CompactAndRepair(const std::string& databasePath, const std::string& password);

private:
    std::unique_ptr<Ui::TfrmMain> ui_;
};

extern TfrmMain* frmMain;

// The temporary folder, always ending in "/" ("/" alone when it cannot be had).
std::string GetTempDirectory();

// The process's working directory, read whole however long it is; none when it cannot be read.
std::optional<std::string> WorkingDirectory();

// The database password: OSTIV_DB_PASSWORD when set (even empty), else the application's own.
std::string DatabasePassword();
