#include "vcl/Application.h"
#include "vcl/LineBreaks.h"

#include "com/Com.h"
#include "vcl/DialogScript.h"
#include "win/WinApi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <utility>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
{
    if (QApplication::instance() == nullptr)
        ownedApp_ = std::make_unique<QApplication>(argc, argv);
    // Only closing the main form ends the program, not the last window that happens to close.
    QApplication::setQuitOnLastWindowClosed(false);
    // The forms name Windows fonts; where they are missing, the Chinese fonts of this system take their
    // place for Latin letters too, so that a line keeps about the width it had.
    for (const char* windowsFont : {"宋体", "SimSun", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(windowsFont),
                                   {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
                                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    // Qt's own dialogs (the file dialog, an edit's menu) in the system's language. The programs' own
    // texts, the class library's English captions among them, are set as they are and stay so.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    Application = this;

    const QString script = qEnvironmentVariable("OSTIV_TEST_DIALOGS");
    if (!script.isEmpty()) {
        dialogScript_ = new DialogScript(this);
        // A test whose script cannot be read would otherwise only see "no answer scripted" later.
        if (!dialogScript_->loadScript(script))
            qWarning("OSTIV_TEST_DIALOGS: cannot read the dialog script %s", qPrintable(script));
        dialogScript_->setLog(qEnvironmentVariable("OSTIV_TEST_DIALOG_LOG"));
    }
}

TApplication::~TApplication()
{
    destroyForms();
    if (dialogScript_ != nullptr)
        dialogScript_->logLeftovers();
    delete dialogScript_;
    dialogScript_ = nullptr;
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    com::StartHook();
}

void TApplication::SetTitle(const QString& title)
{
    // Kept out of QGuiApplication's display name, which Qt appends to every window caption.
    title_ = title;
}

void TApplication::addForm(QWidget* form)
{
    forms_.push_back(form);
    if (mainForm_ == nullptr) {
        mainForm_ = form;
        form->installEventFilter(this);
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainForm_ && event->type() == QEvent::Close) {
        // Whether the form accepts the close is known only after it handled the event.
        QTimer::singleShot(0, this, [this] {
            if (mainForm_ != nullptr && !mainForm_->isVisible())
                Terminate();
        });
    }
    return QObject::eventFilter(watched, event);
}

void TApplication::Run()
{
    if (mainForm_ == nullptr)
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = mainForm_->frameGeometry().size();
        mainForm_->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    mainForm_->show();
    if (terminated_) {
        // The quit request was posted before the loop: the window comes up and the loop ends at once.
        QCoreApplication::processEvents();
        return;
    }
    running_ = true;
    QApplication::exec();
    running_ = false;
}

void TApplication::Terminate()
{
    terminated_ = true;
    QMetaObject::invokeMethod(this, &TApplication::quitIfRunning, Qt::QueuedConnection);
}

void TApplication::quitIfRunning()
{
    if (running_)
        QCoreApplication::quit();
}

void TApplication::destroyForms()
{
    // The last one created goes first.
    for (auto form = forms_.rbegin(); form != forms_.rend(); ++form)
        delete form->data();
    forms_.clear();
    mainForm_ = nullptr;
}

int TApplication::Finish()
{
    destroyForms();
    com::EndHook();
    if (dialogScript_ != nullptr)
        dialogScript_->logLeftovers();
    return 0;
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    const unsigned buttonSet = flags & 0x0F;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (buttonSet) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    QMessageBox box(icon, caption, WithLineBreaks(text), buttons);
    box.setTextFormat(Qt::PlainText);
    // The buttons' own captions, not Qt's, which follow the system's language.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Yes, "&Yes"}, {QMessageBox::No, "&No"}};
    for (const auto& [standard, captionText] : captions)
        if (QAbstractButton* button = box.button(standard))
            button->setText(QString::fromLatin1(captionText));
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(buttonSet == MB_YESNO ? QMessageBox::Yes : QMessageBox::Ok);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Ok: return IDOK;
    default: break;
    }
    // Closed without a button: the cancelling answer of its set.
    return buttonSet == MB_YESNO ? IDNO : buttonSet == MB_OKCANCEL ? IDCANCEL : IDOK;
}

QString TApplication::ExeName() const
{
    return QString::fromStdString(GetModuleFileNameA());
}

void TApplication::ShowException(const std::exception& error)
{
    MessageBox(QString::fromUtf8(error.what()), title_, MB_OK | MB_ICONERROR);
}
