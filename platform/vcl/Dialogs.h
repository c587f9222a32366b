// The class library's plain message box, message dialog and open-file dialog.
#pragma once

#include <QString>
#include <initializer_list>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

inline constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

// Caption: the application title; one "OK".
void ShowMessage(const QString& text);

// Caption "Warning"/"Error"/"Information"/"Confirmation", buttons "&Yes", "&No", "OK", "Cancel"...;
// the first button is the default; Esc answers No or Cancel where present. Returns mr*.
int MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons, int helpContext);

enum TOpenOption { ofHideReadOnly = 1, ofNoChangeDir = 2, ofEnableSizing = 4 };

class TOpenDialog {
public:
    explicit TOpenDialog(const QString& name) : Name(name) {}
    QString Name;
    QString Filter;    // "description|pattern|description|pattern..."
    int Options = 0;   // TOpenOption flags
    QString FileName;  // kept between runs, offered as the initial name
    // Modal; true when the user confirmed a file name.
    bool Execute(QWidget* parent = nullptr);
};
