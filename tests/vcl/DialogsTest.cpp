// The class library's dialogs, the skin component and the responder itself, through real dialogs.
#include "vcl/Dialogs.h"

#include "AppTest.h"
#include "DialogResponder.h"
#include "vcl/Application.h"
#include "vcl/SkinData.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using Dialogs = AppTest;

// One MessageDlg call and its outcome. The shown list is in the order expected on screen, which
// may differ from the order of the buttons passed in.
struct DlgCase {
    TMsgDlgType type;
    std::initializer_list<TMsgDlgBtn> buttons;
    QString caption, icon;
    QStringList shown;
    QString defaultButton;
    DialogAnswer answer;
    int result;
};

// The dialog decides the order of its buttons: {mbNo, mbYes} still shows Yes before No, with Yes
// as default. Escape and the close button give Cancel if present, else No, and OK when it is the
// only button. mtCustom has no caption of its own and takes the application title.
TEST_F(Dialogs, MessageDlgCaptionsButtonsAndResults)
{
    using K = DialogAnswer::Kind;
    const DlgCase cases[] = {
        {mtWarning, {mbYes, mbNo}, "Warning", "warning", {"&Yes", "&No"}, "&Yes", {K::Button, "&Yes"}, mrYes},
        {mtWarning, {mbYes, mbNo}, "Warning", "warning", {"&Yes", "&No"}, "&Yes", {K::Button, "&No"}, mrNo},
        {mtWarning, {mbYes, mbNo}, "Warning", "warning", {"&Yes", "&No"}, "&Yes", {K::Escape, {}}, mrNo},
        {mtWarning, {mbYes, mbNo}, "Warning", "warning", {"&Yes", "&No"}, "&Yes", {K::Close, {}}, mrNo},
        {mtError, {mbOK}, "Error", "error", {"OK"}, "OK", {K::Escape, {}}, mrOk},
        {mtInformation, {mbOK, mbCancel}, "Information", "information", {"OK", "Cancel"}, "OK", {K::Escape, {}},
         mrCancel},
        {mtConfirmation, {mbNo, mbYes}, "Confirmation", "question", {"&Yes", "&No"}, "&Yes", {K::Button, "&Yes"},
         mrYes},
        {mtCustom, {mbOK}, "OstivLumeno", "none", {"OK"}, "OK", {K::Button, "OK"}, mrOk},
    };
    for (const DlgCase& c : cases) {
        DialogResponder responder;
        responder.add(c.answer);
        EXPECT_EQ(MessageDlg(QString::fromUtf8("是否备份当前数据库？"), c.type, c.buttons, 0), c.result)
            << c.caption.toStdString() << " " << c.answer.toLine().toStdString();
        // Fatal on purpose: first() on an empty record list would be invalid.
        ASSERT_EQ(responder.count(), 1);
        const DialogRecord& shown = responder.records().first();
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.text, QString::fromUtf8("是否备份当前数据库？"));
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, c.shown) << "the class library's order";
        EXPECT_EQ(shown.defaultButton, c.defaultButton);
    }
}

// ShowMessage has no message type, so the caption comes from the application title and there is no
// icon.
TEST_F(Dialogs, ShowMessageHasTheTitleAndOneOk)
{
    DialogResponder responder;
    responder.answer("OK");
    ShowMessage(QString::fromUtf8("数据同步完成！！！"));
    ASSERT_EQ(responder.count(), 1);
    const DialogRecord& shown = responder.records().first();
    EXPECT_EQ(shown.caption, "OstivLumeno");
    EXPECT_EQ(shown.text, QString::fromUtf8("数据同步完成！！！"));
    EXPECT_EQ(shown.icon, "none");
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

// Notes the name filters and the offered file name of each file dialog as it opens.
class FileDialogSpy : public QObject {
public:
    // A filter on the application object sees the events of all widgets, so the spy finds the
    // dialog that Execute creates internally. Qt drops the filter when the spy is destroyed.
    FileDialogSpy() { qApp->installEventFilter(this); }
    QStringList filters;
    QString offered;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
                // At the Show event the dialog is set up but nobody has chosen yet, so the
                // selection is still the name being offered. value(0) gives an empty string when
                // there is none.
                filters = dialog->nameFilters();
                offered = dialog->selectedFiles().value(0);
            }
        // False passes the event on; the dialog must behave as if nobody were watching.
        return false;
    }
};

// Runs the same dialog object twice, first accepted and then cancelled, to see what it carries
// over from one run to the next.
TEST_F(Dialogs, OpenDialogKeepsTheNameAndTheWorkingDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = QDir(dir.path()).filePath("Ostiv.mdb");
    // The file must exist, because the open dialog answers an unknown name with a message and
    // stays open.
    QFile(chosen).open(QIODevice::WriteOnly);
    const QString workingDirectory = QDir::currentPath();

    TOpenDialog dialog("OpenDialog1");
    // The part before the bar is the label and the part after it the pattern. Qt wants the pattern
    // in brackets after the label, so a label with brackets of its own ends up with two pairs.
    dialog.Filter = QString::fromUtf8("KelvoLumeno数据库(Ostiv.mdb)|*.mdb");
    dialog.Options = ofHideReadOnly | ofNoChangeDir | ofEnableSizing;
    FileDialogSpy spy;
    {
        // The block ends this responder, and with it the check for unused answers, before the next
        // one is created.
        DialogResponder responder;
        responder.chooseFile(chosen);
        EXPECT_TRUE(dialog.Execute());
    }
    EXPECT_EQ(dialog.FileName, chosen);
    EXPECT_EQ(spy.filters, QStringList{QString::fromUtf8("KelvoLumeno数据库(Ostiv.mdb) (*.mdb)")});
    EXPECT_EQ(QDir::currentPath(), workingDirectory);

    {
        DialogResponder responder;
        responder.cancelFile();
        EXPECT_FALSE(dialog.Execute());
    }
    EXPECT_EQ(spy.offered, chosen) << "the last name is offered again";
    EXPECT_EQ(dialog.FileName, chosen) << "a cancelled dialog changes nothing";
}

// A dialog of the programs' own: a label named "message" and the property "iconType".
class OwnDialog : public QDialog {
public:
    OwnDialog()
    {
        setWindowTitle(QString::fromUtf8("警告"));
        setProperty("iconType", "warning");
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel(QString::fromUtf8("确定要压缩数据库吗？"), this);
        text->setObjectName("message");
        layout->addWidget(text);
        auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
        auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
        ok->setDefault(true);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        // The codes tell the ways out apart: 1 for the first button, 2 for the second, and 0,
        // QDialog::Rejected, for Escape.
        connect(ok, &QPushButton::clicked, this, [this] { done(1); });
        connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    }
};

// Answers are used up in the order they were added: the first dialog gets the second button and
// returns 2, the next returns 1, and Escape rejects the third.
TEST(Responder, AnswersAnyModalDialog)
{
    DialogResponder responder;
    responder.answer(QString::fromUtf8("取消")).answer(QString::fromUtf8("确定")).answerEscape();
    OwnDialog first, second, third;
    EXPECT_EQ(first.exec(), 2);
    EXPECT_EQ(second.exec(), 1);
    EXPECT_EQ(third.exec(), QDialog::Rejected);
    ASSERT_EQ(responder.count(), 3);
    const DialogRecord& shown = responder.records().first();
    EXPECT_EQ(shown.caption, QString::fromUtf8("警告"));
    EXPECT_EQ(shown.text, QString::fromUtf8("确定要压缩数据库吗？"));
    EXPECT_EQ(shown.icon, "warning");
    EXPECT_EQ(shown.buttons, (QStringList{QString::fromUtf8("确定"), QString::fromUtf8("取消")}));
    EXPECT_EQ(shown.defaultButton, QString::fromUtf8("确定"));
}

TEST(Responder, FailsOnWhatNobodyScriptedWithoutHanging)
{
    // The macro passes only if the block produces exactly one non-fatal failure containing the
    // given text. The inner EXPECT therefore counts too: were the dialog not rejected, there would
    // be a second failure.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogResponder responder;
            OwnDialog dialog;
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        },
        "no answer scripted");
    // An answer naming a button that the dialog lacks is reported with that name, and the dialog
    // is rejected rather than left waiting.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogResponder responder;
            responder.answer("Nonexistent");
            OwnDialog dialog;
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        },
        "no button \"Nonexistent\"");
    // No dialog opens here; the failure comes from the responder's destructor at the end of the
    // block.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogResponder responder;
            responder.answer("OK");
        },
        "scripted answer not used: OK");
    // The chosen file does not exist, so the file dialog puts up a message of its own instead of
    // closing. The scripted OK dismisses that message, the file dialog is still open, and the
    // responder must report this and cancel it.
    EXPECT_NONFATAL_FAILURE(
        {
            DialogResponder responder;
            responder.chooseFile("/nonexistent/Ostiv.mdb").answer("OK");  // OK to "File not found"
            TOpenDialog dialog("OpenDialog1");
            EXPECT_FALSE(dialog.Execute());
        },
        "the dialog stayed open after the answer");
}

TEST(SkinData, AppliesANonEmptySheetWhenActive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sheet = dir.filePath("skin.qss"), empty = dir.filePath("empty.qss");
    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QPushButton { color: red; }");
    file.close();
    QFile(empty).open(QIODevice::WriteOnly);

    TSkinData skin("SkinData1");
    QWidget form;
    skin.Apply(&form, dir.filePath("missing.qss"));
    EXPECT_TRUE(form.styleSheet().isEmpty());
    skin.Apply(&form, empty);
    EXPECT_TRUE(form.styleSheet().isEmpty());
    skin.Active = false;
    skin.Apply(&form, sheet);
    EXPECT_TRUE(form.styleSheet().isEmpty());
    skin.Active = true;
    skin.Apply(&form, sheet);
    EXPECT_EQ(form.styleSheet(), "QPushButton { color: red; }");


    // The form's own rules come first, and stay without the skin.
    const QString own = "QLineEdit#Edit2 { lineedit-password-character: 42; }";
    const struct {
        bool active;
        QString skin, expected;
    } cases[] = {
        {true, sheet, own + "\nQPushButton { color: red; }"},
        {true, empty, own},
        {true, dir.filePath("missing.qss"), own},
        {false, sheet, own},
    };
    for (const auto& c : cases) {
        QWidget withOwnRules;
        skin.Active = c.active;
        skin.Apply(&withOwnRules, c.skin, own);
        EXPECT_EQ(withOwnRules.styleSheet(), c.expected) << c.skin.toStdString() << " " << c.active;
    }
}

}  // namespace
