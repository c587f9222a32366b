// dbsync's window as it opens, its exit button and close box, and the guard around its handlers.
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "SyncFixture.h"
#include "Unit1.h"
#include "com/Com.h"

namespace {

using FormTest = SyncFixture;

TEST_F(FormTest, OpensInItsFirstState)
{
    EXPECT_EQ(form_->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("OstivKelvoLumeno数据同步"));
    EXPECT_EQ(form_->size(), QSize(433, 186));
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form_->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(QFontInfo(form_->font()).pixelSize(), 12);

    const struct {
        QWidget* widget;
        const char* name;
        QWidget* parent;
        QRect geometry;
        const char* caption;
    } controls[] = {
        {form_->Button1, "Button1", form_, {168, 158, 105, 25}, "数　据　同　步"},
        {form_->prs, "prs", form_, {8, 136, 417, 17}, nullptr},
        {form_->Memo1, "Memo1", form_, {8, 8, 417, 121}, nullptr},
        {form_->Button2, "Button2", form_, {312, 158, 97, 25}, "退　　　出"},
        {form_->Button3, "Button3", form_, {32, 158, 97, 25}, "选择源数据库"},
        {form_->Panel1, "Panel1", form_, {8, 8, 417, 121}, nullptr},
        {form_->Label1, "Label1", form_->Panel1, {64, 24, 96, 12}, "源数据库注册名："},
        {form_->Label2, "Label2", form_->Panel1, {64, 56, 108, 12}, "源数据库用户密码："},
        {form_->Edit1, "Edit1", form_->Panel1, {192, 24, 169, 20}, ""},
        {form_->Edit2, "Edit2", form_->Panel1, {192, 48, 169, 20}, ""},
        {form_->Button4, "Button4", form_->Panel1, {136, 88, 153, 25}, "验证注册名及密码"},
    };
    for (const auto& c : controls) {
        ASSERT_NE(c.widget, nullptr) << c.name;
        EXPECT_EQ(c.widget->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.widget->parentWidget(), c.parent) << c.name;
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;
        // Every control takes the form's font, as it is drawn.
        c.widget->ensurePolished();
        EXPECT_EQ(c.widget->font().family().toStdString(), "宋体") << c.name;
        EXPECT_EQ(QFontInfo(c.widget->font()).pixelSize(), 12) << c.name;
        if (!c.caption)
            continue;
        QString text;
        if (auto* button = qobject_cast<QPushButton*>(c.widget))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(c.widget))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(c.widget))
            text = edit->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.name;
    }
    // The login panel lies over the instructions.
    const QObjectList& children = form_->children();
    EXPECT_GT(children.indexOf(form_->Panel1), children.indexOf(form_->Memo1));

    EXPECT_EQ(form_->Memo1->toPlainText().split(QLatin1Char('\n')),
              (QStringList{
                  QStringLiteral("数据同步方法："),
                  QStringLiteral("1、运行本程序时，请先退出正在运行的<<OstivKelvoLumeno>>程序！！！"),
                  QStringLiteral("2、单击“选择源数据库”按钮，选择需要同步的源数据库文件"),
                  QStringLiteral("（\\data\\ostiv.mdb）。"),
                  QStringLiteral("3、单击“数据同步”按钮，完成数据同步的操作，单击“退出”按钮。"),
                  QString(),
                  QStringLiteral("注意：1、数据同步会将现有的数据全部删除，并复制源数据库中的数据作为"),
                  QStringLiteral("新的数据。"),
                  QStringLiteral("　　　2、数据同步之前，系统会提示您是否保存现有数据库文件。"),
              }));
    EXPECT_TRUE(form_->Memo1->isReadOnly());
    EXPECT_EQ(form_->Memo1->palette().color(QPalette::Base), QColor(255, 251, 240));
    EXPECT_EQ(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form_->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form_->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    EXPECT_TRUE(form_->Panel1->isHidden());
    EXPECT_EQ(form_->Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(form_->prs->isHidden());
    EXPECT_EQ(form_->prs->minimum(), 0);
    EXPECT_EQ(form_->prs->maximum(), 120);
    EXPECT_EQ(form_->prs->value(), 0);
    EXPECT_EQ(form_->prs->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form_->Edit2->echoMode(), QLineEdit::Password);
    form_->Edit2->setText(QStringLiteral("密码8"));
    EXPECT_EQ(form_->Edit2->displayText(), QStringLiteral("***"));
    form_->Edit2->clear();
    for (QPushButton* button : {form_->Button1, form_->Button2, form_->Button3, form_->Button4})
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->objectName().toStdString();

    EXPECT_EQ(form_->focusWidget(), form_->Button3);
    QList<QWidget*> order;
    for (QWidget* w = form_->Button3; order.size() < 7; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
    EXPECT_EQ(order, (QList<QWidget*>{form_->Button3, form_->Button1, form_->Memo1, form_->Button2, form_->Edit1,
                                      form_->Edit2, form_->Button4}));

    // The non-visual components and their stored settings.
    EXPECT_EQ(form_->adc.Connection, &form_->ADOConnet);
    EXPECT_EQ(form_->adc0.Connection, &form_->ADOConnet0);
    EXPECT_EQ(form_->ads1.Connection, &form_->ADOConnet0);
    EXPECT_EQ(form_->ads3.Connection, &form_->ADOConnet0);
    for (TADOConnection* connection : {&form_->ADOConnet, &form_->ADOConnet0}) {
        EXPECT_FALSE(connection->LoginPrompt);
        EXPECT_EQ(connection->Mode, cmShareDenyNone);
        EXPECT_EQ(connection->Provider, QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
        EXPECT_FALSE(connection->Connected());
        EXPECT_TRUE(connection->ConnectionString().isEmpty());
    }
    EXPECT_FALSE(form_->ads1.Active());
    EXPECT_FALSE(form_->ads3.Active());
    EXPECT_EQ(form_->OpenDialog1.Filter, QStringLiteral("KelvoLumeno数据库(Ostiv.mdb)|*.mdb"));
    EXPECT_EQ(form_->OpenDialog1.Options, ofHideReadOnly | ofNoChangeDir | ofEnableSizing);
    EXPECT_TRUE(form_->SkinData1.Active);
    EXPECT_EQ(form_->SkinData1.DisableTag, 99);
    EXPECT_FALSE(form_->styleSheet().isEmpty());

    EXPECT_EQ(LoginFailures, 0);
    EXPECT_EQ(dialogs_->count(), 0);
}

TEST_F(FormTest, ProductFolderIsTheFolderOfTheExecutable)
{
    // Cleared first, so that the value checked below can only come from this call of FormCreate.
    AppDir.clear();
    form_->FormCreate(form_);
    EXPECT_EQ(AppDir, QCoreApplication::applicationDirPath());
}

TEST_F(FormTest, ExceptionOfAHandlerIsShownAndTheWindowStaysUsable)
{
    // No source chosen: the users table is not open, so the check cannot read its field.
    form_->Panel1->show();
    // The answer is queued before the click because the dialog comes up, and must be answered,
    // while the click is being handled.
    dialogs_->answer(QStringLiteral("OK"));
    click(form_->Button4);
    // An assertion, since at(0) below needs a record to exist.
    ASSERT_EQ(dialogs_->count(), 1);
    const DialogRecord& error = dialogs_->records().at(0);
    EXPECT_EQ(error.caption, QStringLiteral("OstivLumeno"));
    EXPECT_EQ(error.icon, QStringLiteral("error"));
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("OK")});
    // The message has to name the field that could not be read, which shows that the original
    // exception text reaches the user.
    EXPECT_TRUE(error.text.contains(QStringLiteral("yhname"))) << error.text.toStdString();
    // The exception leaves the handler before a failure is counted, so a technical error does not
    // use up one of the login attempts, and it does not terminate the application either.
    EXPECT_EQ(LoginFailures, 0);
    EXPECT_FALSE(Application->Terminated());

    // The window goes on: the next click runs its handler.
    dialogs_->answer(QStringLiteral("OK"));
    form_->Edit1->setText(QStringLiteral("x"));
    click(form_->Button4);
    EXPECT_EQ(dialogs_->count(), 2);
    EXPECT_TRUE(form_->isVisible());
}

// The program's own start and end, in this process: the exit button or the close box ends the message
// loop without a question, with exit code 0; COM is released once, after the window is gone.
TEST(ProgramEnd, ExitButtonAndCloseBoxEndTheLoopAfterWhichComIsReleased)
{
    // Each pass builds and finishes a complete application, once ended by the exit button and once
    // by the close box.
    for (const bool closeBox : {false, true}) {
        int argc = 1;
        char name[] = "dbsync";
        char* argv[] = {name, nullptr};
        // The counters run on across passes and other tests, so only the differences from these
        // starting values are compared.
        const int initialised = com::testing::coInitializeCalls();
        const int released = com::testing::coUninitializeCalls();
        TApplication app(argc, argv);
        Application->Initialize();
        Application->SetTitle(QStringLiteral("OstivLumeno"));
        Application->CreateForm(Form1);
        // A QPointer turns null when its object is destroyed, which lets the release callback tell
        // whether the window is already gone.
        QPointer<TForm1> form = Form1;
        bool formGoneAtRelease = false;
        // The callback holds references to locals of this pass, so it has to be removed before
        // they go out of scope.
        com::testing::onCoUninitialize([&] { formGoneAtRelease = form.isNull(); });
        DialogResponder dialogs;  // none may come up
        // A zero timer fires only once the event loop runs, so the window is ended from inside
        // Run() and not before it.
        QTimer::singleShot(0, form, [form, closeBox] {
            if (closeBox)
                form->close();
            else
                QTest::mouseClick(form->Button2, Qt::LeftButton);
        });
        QTimer hang;  // a loop that does not end fails the test instead of hanging it
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        hang.start(10000);
        Application->Run();
        // A single-shot timer goes inactive when it fires; still active means the loop ended by
        // itself within the ten seconds.
        EXPECT_TRUE(hang.isActive()) << closeBox;
        // The form is only closed here and still exists. Finish() has to destroy it and then
        // release COM, in that order, for the checks below to hold.
        EXPECT_FALSE(form->isVisible()) << closeBox;
        EXPECT_EQ(Application->Finish(), 0);
        com::testing::onCoUninitialize({});
        EXPECT_TRUE(formGoneAtRelease) << closeBox;
        EXPECT_EQ(com::testing::coInitializeCalls() - initialised, 1);
        EXPECT_EQ(com::testing::coUninitializeCalls() - released, 1);
        EXPECT_EQ(dialogs.count(), 0);
    }
}

}  // namespace
