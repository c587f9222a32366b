// A small program for the scripted-dialog test: shows dialogs and prints what they returned.
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "win/WinApi.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    app.SetTitle(QStringLiteral("Probe"));
    if (argc > 1 && std::strcmp(argv[1], "none") == 0)
        return app.Finish();
    const int box = app.MessageBox(QStringLiteral("第一行\r第二行"), QStringLiteral("提示"), MB_ICONINFORMATION);
    const int question = MessageDlg(QStringLiteral("Back up?"), mtWarning, {mbYes, mbNo}, 0);
    ShowMessage(QStringLiteral("nobody answers this"));
    std::printf("%d %d\n", box, question);
    return app.Finish();
}
