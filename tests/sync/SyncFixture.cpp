/*
 * Builds the folders and databases, starts the application with its main form, and gives tests
 * helpers that act on the form's controls. SetUp goes from files to working directory to
 * application to window, and TearDown takes the running parts down in reverse. Dialog answers must
 * be queued in dialogs_ before the click that opens the dialogs. The helpers use ASSERT, which on
 * failure leaves the helper but not the test that called it.
 */
#include "SyncFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ProductFolder.h"
#include "Unit1.h"

namespace {
// Qt's application object refers to argc and argv for its whole life, so they have static storage.
int argumentCount = 1;
char argument0[] = "sync_tests";
char* arguments[] = {argument0, nullptr};
}  // namespace

void SyncFixture::SetUp()
{
    ASSERT_TRUE(temp_.isValid());
    product_ = temp_.path() + QStringLiteral("/product");
    source_ = temp_.path() + QStringLiteral("/source/ostiv.mdb");
    ProductFolderOptions options;
    options.password = DatabasePassword().toStdString();
    makeProductFolder(product_.toStdString(), options);
    makeSourceDatabase(source_.toStdString(), options);

    // The statements name the databases relative to the working directory: the product folder.
    workingDirectory_ = QDir::currentPath();
    // This comes before the form is created, so relative database names already lead into the
    // product folder.
    QDir::setCurrent(product_);

    app_ = std::make_unique<TApplication>(argumentCount, arguments);
    Application->Initialize();
    Application->SetTitle(QStringLiteral("OstivLumeno"));
    TForm1* form = nullptr;
    Application->CreateForm(form);
    form_ = form;
    // The form took the test program's folder; the product folder is elsewhere.
    AppDir = product_;
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    dialogs_ = std::make_unique<DialogResponder>();
}

void SyncFixture::TearDown()
{
    dialogs_.reset();
    // TearDown also runs after a failed ASSERT in SetUp, when app_ may still be null.
    if (app_)
        app_->Finish();
    app_.reset();
    // The temporary folder is removed later, with the fixture's members, so the process must have
    // left it by then.
    QDir::setCurrent(workingDirectory_);
}

void SyncFixture::click(QAbstractButton* button)
{
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void SyncFixture::chooseSource(const QString& file)
{
    dialogs_->chooseFile(file);
    click(form_->Button3);
}

namespace {

// Key by key, as typed (QTest::keyClicks knows only ASCII).
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->clear();
    edit->setFocus();
    for (const QChar c : text) {
        // Key code 0 is enough because the line edit inserts the text that the event carries.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    }
}

}  // namespace

void SyncFixture::typeUser(const QString& name, const QString& password)
{
    typeInto(form_->Edit1, name);
    typeInto(form_->Edit2, password);
    // Reading the fields back catches characters that were lost or refused before a test relies on
    // them.
    ASSERT_EQ(form_->Edit1->text(), name);
    ASSERT_EQ(form_->Edit2->text(), password);
}

void SyncFixture::checkUser(const QString& name, const QString& password)
{
    typeUser(name, password);
    click(form_->Button4);
}

QByteArray SyncFixture::bytesOf(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one give the same result, so two unreadable files compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SyncFixture::shown(const QString& text) const
{
    QString lines = text;
    // Each CR becomes one LF, so "a\rb" reads as "a\nb" and expected texts can be written with \n.
    return lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString SyncFixture::lastText() const
{
    if (dialogs_->records().isEmpty())
        return QString();
    return shown(dialogs_->records().last().text);
}
