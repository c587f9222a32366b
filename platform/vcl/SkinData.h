// The skin component of dbsync's window: applies a stored style sheet to a form and its controls.
#pragma once

#include <QString>

class QWidget;

enum TSkinFormType { sfMainform, sfDialog, sfOnlyThisForm };

// The kinds of control the skin is for (a set of flags).
enum TSkinControl : unsigned {
    xcMainMenu = 1u << 0, xcPopupMenu = 1u << 1, xcToolbar = 1u << 2, xcControlbar = 1u << 3, xcCombo = 1u << 4,
    xcCheckBox = 1u << 5, xcRadioButton = 1u << 6, xcProgress = 1u << 7, xcScrollbar = 1u << 8, xcEdit = 1u << 9,
    xcButton = 1u << 10, xcBitBtn = 1u << 11, xcSpeedButton = 1u << 12, xcPanel = 1u << 13, xcGroupBox = 1u << 14,
    xcStatusBar = 1u << 15, xcTab = 1u << 16, xcSystemMenu = 1u << 17,
};

class TSkinData {
public:
    explicit TSkinData(const QString& name) : Name(name) {}
    QString Name;
    bool Active = true;
    TSkinFormType SkinFormtype = sfMainform;
    unsigned SkinControls = 0;  // TSkinControl flags
    int DisableTag = 99;
    unsigned Options = 0;
    bool MenuUpdate = true;
    bool MenuMerge = false;
    // Loads the style sheet at the resource path (":/skins/..."); a missing or empty one leaves the
    // default look. Sets on `form` its own rules `formSheet` (settings of its controls that are not
    // the skin's), followed by the skin when Active.
    void Apply(QWidget* form, const QString& resourcePath, const QString& formSheet = {});
};
