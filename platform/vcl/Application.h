// The application object: start hook, title, main form, message loop, terminate and the default
// exception dialog around every event handler.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QApplication;
class DialogScript;

class TApplication : public QObject {
    Q_OBJECT
public:
    // Creates the QApplication when none exists yet (tests make their own).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();  // runs the COM start hook

    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // Creates a form; the first one becomes the main form. The application owns it.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T();
        addForm(reference);
    }
    QWidget* MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until a quit request is taken.
    void Run();
    // Posts the quit request and returns at once; works before Run() too.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Destroys the forms, then runs the COM end hook; the process's exit code.
    int Finish();

    // MessageBoxA-like: flags MB_ICON* and MB_OK/MB_OKCANCEL/MB_YESNO; returns IDOK(1), IDCANCEL(2), IDYES(6), IDNO(7).
    int MessageBox(const QString& text, const QString& caption, unsigned flags);

    QString ExeName() const;

    // The default exception dialog: the message, caption the title, error icon, one "OK".
    void ShowException(const std::exception& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addForm(QWidget* form);
    void destroyForms();
    void quitIfRunning();
    std::unique_ptr<QApplication> ownedApp_;
    DialogScript* dialogScript_ = nullptr;  // scripted answers for subprocess tests
    bool running_ = false;
    QString title_;
    QPointer<QWidget> mainForm_;
    std::vector<QPointer<QWidget>> forms_;
    bool terminated_ = false;
};

extern TApplication* Application;

// Runs an event handler; an exception it lets through goes to the default exception dialog
// and never into Qt's event loop.
template <class F>
void Guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::runtime_error("Unknown exception"));
    }
}
