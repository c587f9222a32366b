// The main window of dbsync: choose a source, check its registered user, copy its tables.
#pragma once

#include <QWidget>
#include <memory>

#include "ado/Ado.h"
#include "vcl/Dialogs.h"
#include "vcl/SkinData.h"

class QLabel;
class QLineEdit;
class QFrame;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
struct TablePair;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, in the order the form declares them.
    TADOCommand adc{QStringLiteral("adc")};
    // Holds the product's own database, data/ostiv.mdb. SettleProductDatabase opens and closes it
    // before a backup, and the run then opens it again.
    TADOConnection ADOConnet{QStringLiteral("ADOConnet")};
    QPushButton* Button1 = nullptr;
    // Holds the chosen source as its copy back/ostiv.mdb; adc0, ads1 and ads3 work through it, so
    // it must be open before they are used.
    TADOConnection ADOConnet0{QStringLiteral("ADOConnet0")};
    TADOCommand adc0{QStringLiteral("adc0")};
    QProgressBar* prs = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TSkinData SkinData1{QStringLiteral("SkinData1")};
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    TOpenDialog OpenDialog1{QStringLiteral("OpenDialog1")};
    // Opened on todayrt before the first pair is copied, so a source without that table ends the
    // run while no table has been dropped.
    TADODataSet ads3{QStringLiteral("ads3")};
    QFrame* Panel1 = nullptr;
    TADODataSet ads1{QStringLiteral("ads1")};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button4 = nullptr;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);

private:
    void OpenSourceConnection();
    void OpenUsersTable();
    void SettleProductDatabase();
    void RunTablePhase();
    void CopyPair(const TablePair& pair);

    // Ui::TForm1 is incomplete here, so the destructor has to be defined in the .cpp file, where
    // the full type is known.
    std::unique_ptr<Ui::TForm1> ui_;
};

extern TForm1* Form1;
