// A product folder and a source database in a temporary folder, and dbsync's window open on them,
// driven through its real controls; dialogs are answered by the responder.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "DialogResponder.h"
#include "TForm1.h"
#include "vcl/Application.h"

class QAbstractButton;

class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString productPath(const QString& relative) const { return product_ + QLatin1Char('/') + relative; }
    QString sourceCopy() const { return productPath(QStringLiteral("back/ostiv.mdb")); }

    void click(QAbstractButton* button);
    void chooseSource(const QString& file);  // Button3 with the file dialog answered
    void typeUser(const QString& name, const QString& password);
    void checkUser(const QString& name, const QString& password);  // types both, then Button4

    static QByteArray bytesOf(const QString& path);  // empty when it cannot be read
    QString shown(const QString& text) const;  // a message as the box shows it
    QString lastText() const;                   // of the last dialog

    QTemporaryDir temp_;
    QString product_;
    QString source_;
    QString workingDirectory_;
    std::unique_ptr<TApplication> app_;
    QPointer<TForm1> form_;
    std::unique_ptr<DialogResponder> dialogs_;
};
