// The skinned message dialog of the main window: captions, icons, buttons, answers and layout.
#include "TfrmMain.h"
#include "bsf/TbsSkinData.h"
#include "bsf/TbsSkinMessage.h"

#include "DialogResponder.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Ok and Cancel pick a button by its caption; Escape and Close answer without naming a button.
enum class Answer { Ok, Cancel, Escape, Close };

// One row of the table: the dialog to ask for, how to answer it, and what must be seen. The
// message text and the default button are the same in all rows, so they are checked directly in
// the loop.
struct AnswerCase {
    const char* name;
    TMsgDlgType type;
    bool withCancel;
    Answer answer;
    const char* caption;
    const char* icon;
    int result;  // -1: anything but mrOk
};

// Returns the dialog's answer, so whatever gives that answer must be set up before the call.
int show(TfrmMain& form, TMsgDlgType type, bool withCancel)
{
    return withCancel ? form.SkinMessage->MessageDlg("text", type, {mbOK, mbCancel}, 0)
                      : form.SkinMessage->MessageDlg("text", type, {mbOK}, 0);
}

TEST(SkinMessage, AnswersAsTheUserClosesIt)
{
    // Esc depends on the buttons: with OK and Cancel it gives mrCancel, with OK alone it gives
    // mrOk.
    const AnswerCase cases[] = {
        {"OK of OK/Cancel", mtWarning, true, Answer::Ok, "警告", "warning", mrOk},
        {"Cancel", mtWarning, true, Answer::Cancel, "警告", "warning", mrCancel},
        {"Esc with Cancel", mtWarning, true, Answer::Escape, "警告", "warning", mrCancel},
        {"closed with Cancel", mtWarning, true, Answer::Close, "警告", "warning", -1},
        {"OK alone", mtInformation, false, Answer::Ok, "信息", "information", mrOk},
        {"Esc without Cancel", mtInformation, false, Answer::Escape, "信息", "information", mrOk},
        {"closed without Cancel", mtError, false, Answer::Close, "错误", "error", -1},
    };
    TfrmMain form;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new responder for each row, so that a count of 1 and the first record belong to this
        // row's dialog.
        DialogResponder responder;
        switch (c.answer) {
        case Answer::Ok: responder.answer("确定"); break;
        case Answer::Cancel: responder.answer("取消"); break;
        case Answer::Escape: responder.answerEscape(); break;
        case Answer::Close: responder.answerClose(); break;
        }
        const int result = show(form, c.type, c.withCancel);
        // Closing the dialog must not pass for an OK, even where OK is the only button. The exact
        // value is left open.
        if (c.result < 0) {
            EXPECT_NE(result, mrOk);
        } else {
            EXPECT_EQ(result, c.result);
        }
        // Has to stop the test, because front() needs at least one record.
        ASSERT_EQ(responder.count(), 1);
        const DialogRecord& seen = responder.records().front();
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.text, "text");
        EXPECT_EQ(seen.buttons, c.withCancel ? QStringList({"确定", "取消"}) : QStringList{"确定"});
        EXPECT_EQ(seen.defaultButton, "确定");
    }
}

TEST(SkinMessage, IsCentredModalSkinnedWithTheIconLeftOfTheTextAndTheButtonsCentred)
{
    TfrmMain form;
    bool checked = false;
    // Queued before show() so that it runs in the dialog's own event loop while show() is still
    // waiting; the locals captured by reference are alive then.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        checked = true;
        // A failed check below must not leave the dialog open.
        struct Closer {
            QDialog* dialog;
            // Runs on every way out of the lambda, a failed ASSERT included. After a good run
            // Return has already closed the dialog and nothing is queued. With the dialog as
            // context, the queued call is dropped if the dialog is destroyed first.
            ~Closer()
            {
                if (dialog->isVisible())
                    QTimer::singleShot(0, dialog, [d = dialog] { d->done(mrNone); });
            }
        } closer{dialog};
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        // Manhattan length adds both axes, so a rounding error of one pixel across and one down
        // makes 2 and still passes.
        EXPECT_LE((dialog->frameGeometry().center() - screenCentre).manhattanLength(), 2);

        auto* icon = dialog->findChild<QLabel*>("icon");
        auto* message = dialog->findChild<QLabel*>("message");
        ASSERT_TRUE(icon && message);
        EXPECT_FALSE(icon->pixmap().isNull());
        // mapTo gives positions in the dialog's coordinates, so the boxes compare correctly
        // whichever widget holds the labels.
        const QRect iconBox(icon->mapTo(dialog, QPoint()), icon->size());
        const QRect textBox(message->mapTo(dialog, QPoint()), message->size());
        EXPECT_LE(iconBox.right(), textBox.left());
        EXPECT_EQ(message->styleSheet(), form.bsSkinData1->Entry("stdlabel"));

        auto* ok = dialog->findChild<QPushButton*>("OK");
        auto* cancel = dialog->findChild<QPushButton*>("Cancel");
        ASSERT_TRUE(ok && cancel);
        const QRect okBox(ok->mapTo(dialog, QPoint()), ok->size());
        const QRect cancelBox(cancel->mapTo(dialog, QPoint()), cancel->size());
        EXPECT_EQ(okBox.top(), cancelBox.top());
        EXPECT_LT(okBox.right(), cancelBox.left());
        EXPECT_GT(okBox.top(), textBox.top());
        // Middle of the button pair against the middle of the dialog. In a dialog 300 wide, OK at
        // 70 and Cancel ending at 229 give 149 against 150, a difference of 1.
        EXPECT_LE(std::abs((okBox.left() + cancelBox.right()) / 2 - dialog->width() / 2), 2);
        EXPECT_EQ(ok->styleSheet(), form.bsSkinData1->Entry("button"));
        // Enter answers with the default button.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // mrOk shows that Return reached the OK button; a dialog shut by the closer gives mrNone and
    // fails here.
    EXPECT_EQ(show(form, mtWarning, true), mrOk);
    // An ASSERT in the lambda leaves just the lambda, so this confirms that the dialog was found.
    EXPECT_TRUE(checked);
}

}  // namespace
