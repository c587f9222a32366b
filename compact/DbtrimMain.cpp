/*
 * Starts the application object, sets its icon and title, creates the main form and runs the
 * message loop, whose end gives the exit code. A standard exception on the way becomes a message
 * box, or a line on stderr while no application object exists, and exit code 1.
 */
#include "DbtrimMain.h"

#include "TfrmMain.h"
#include "vcl/Application.h"
#include "win/WinApi.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {
QString className(const std::exception& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, so std::free releases it. On success
    // "St13runtime_error" becomes "std::runtime_error"; otherwise the raw name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}
}  // namespace

int ReportStartupFailure(const std::exception& error)
{
    QString message = QString::fromUtf8(error.what());
    if (!message.endsWith(u'.'))
        message += u'.';
    // One arg call fills both places in a single pass, so percent signs inside the inserted text
    // are not taken for places.
    const QString text = QStringLiteral("Exception %1 in module dbtrim.\n%2").arg(className(error), message);
    if (Application)
        Application->MessageBox(text, QStringLiteral("Application Error"), MB_OK | MB_ICONERROR);
    else
        std::fprintf(stderr, "Application Error: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int DbtrimMain(int& argc, char** argv)
{
    // Declared outside the try block, so that the object still lives while the handler shows its
    // message box.
    std::unique_ptr<TApplication> application;
    try {
        application = std::make_unique<TApplication>(argc, argv);
        QIcon icon;  // MAINICON
        for (int size : {16, 24, 32, 48, 64})
            icon.addFile(QStringLiteral(":/icons/mainicon-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
        Application->Initialize();
        Application->SetTitle(QStringLiteral("压缩OstivKelvoLumeno数据库"));
        Application->CreateForm(frmMain);
        Application->Run();
        return Application->Finish();
    } catch (const std::exception& error) {
        return ReportStartupFailure(error);
    }
}
