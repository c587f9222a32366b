// Gives a form the skin's frame and caption in place of the window manager's: the form becomes a
// frameless window of fixed size whose caption bar, drawn from the skin, shows the caption, a
// system-menu button and a close button; the form's controls move into a client area below it.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSize>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TbsSkinData;

class TbsBusinessSkinForm : public QObject {
    Q_OBJECT
public:
    explicit TbsBusinessSkinForm(QWidget* form);

    // Caption fonts where the skin gives none: active and inactive window.
    QFont DefCaptionFont;
    QColor DefCaptionColor;
    QColor DefInActiveCaptionColor;
    // Menu items where the skin gives no font.
    QFont DefMenuItemFont;
    int DefMenuItemHeight = 20;

    // The skin of the frame, the caption and the system menu.
    void SetSkinData(TbsSkinData* skinData);

    // Takes over the form's frame. The form's current size becomes its client area and stays fixed.
    void Attach();

    QWidget* ClientArea() const { return clientArea_; }
    QWidget* CaptionBar() const { return captionBar_; }
    QToolButton* SystemMenuButton() const { return sysMenuButton_; }
    QToolButton* CloseButton() const { return closeButton_; }
    QMenu* SystemMenu() const { return systemMenu_; }
    QAction* CloseAction() const { return closeAction_; }

    static constexpr int kFrameWidth = 3;
    static constexpr int kCaptionHeight = 22;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySkin();
    void showActive(bool active);
    void openSystemMenu();

    QWidget* form_;
    TbsSkinData* skinData_ = nullptr;
    QWidget* clientArea_ = nullptr;
    QWidget* captionBar_ = nullptr;
    QLabel* captionText_ = nullptr;
    QToolButton* sysMenuButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    QAction* closeAction_ = nullptr;
};
