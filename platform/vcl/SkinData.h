// The skin component of dbsync's window: applies a stored style sheet to a form and its controls.
#pragma once

#include <QString>

class QWidget;

class TSkinData {
public:
    explicit TSkinData(const QString& name) : Name(name) {}
    QString Name;
    bool Active = true;
    int DisableTag = 99;
    // Loads the style sheet at the resource path (":/skins/..."); a missing or empty one leaves the
    // default look. Applies it to `form` when Active.
    void Apply(QWidget* form, const QString& resourcePath);
};
