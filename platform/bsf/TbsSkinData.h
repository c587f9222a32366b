// The loaded skin: one style-sheet fragment per skin entry ("frame", "caption", "button",
// "stdlabel", "menu", ...), read from a description of sections:
//
//   ; comment
//   [button]
//   QPushButton { ... }
//
// A component asks for its entry by name; an entry the skin lacks leaves that component's plain look.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class TbsCompressedStoredSkin;

class TbsSkinData : public QObject {
    Q_OBJECT
public:
    explicit TbsSkinData(QObject* owner) : QObject(owner) {}

    // Loads the skin from the stored skin (none when it is empty).
    void SetCompressedStoredSkin(TbsCompressedStoredSkin* storedSkin);
    TbsCompressedStoredSkin* CompressedStoredSkin() const { return storedSkin_; }

    // Replaces the skin by the description `text` (UTF-8).
    void LoadFromText(const QByteArray& text);

    bool Empty() const { return entries_.isEmpty(); }
    bool HasEntry(const QString& name) const { return entries_.contains(name); }
    QString Entry(const QString& name) const { return entries_.value(name); }

private:
    TbsCompressedStoredSkin* storedSkin_ = nullptr;
    QMap<QString, QString> entries_;
};
