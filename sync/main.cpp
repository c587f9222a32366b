// dbsync: replaces the application's tables with those of a chosen copy of its database.
#include <QApplication>

#include "TForm1.h"
#include "Unit1.h"
#include "vcl/Application.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    Application->Initialize();
    Application->SetTitle(QStringLiteral("OstivLumeno"));
    QApplication::setWindowIcon(MainIcon());
    Application->CreateForm(Form1);
    Application->Run();
    return Application->Finish();
}
