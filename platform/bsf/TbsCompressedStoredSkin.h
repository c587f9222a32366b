// The stored skin: a skin description kept compressed (qCompress) with the form.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class TbsCompressedStoredSkin : public QObject {
    Q_OBJECT
public:
    explicit TbsCompressedStoredSkin(QObject* owner) : QObject(owner) {}

    QString FileName;           // names the skin's description file; not read at run time
    QByteArray CompressedData;  // empty: no skin

    // The skin description; empty when there is no stored skin. Throws std::runtime_error when
    // the data cannot be uncompressed.
    QByteArray Uncompressed() const;
};
