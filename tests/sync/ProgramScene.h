// A product folder and a source database in a temporary folder, for the real programs on an X server
// shared by the test suite. The source's registered user is "manager" / "8888": typing through the
// X server loses Chinese input (the Chinese user is checked in-process).
#pragma once

#include "ProductFolder.h"
#include "SqliteFile.h"
#include "XServer.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ProgramScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new XServer(); }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(x_->ready());
        ASSERT_TRUE(temp_.isValid());
        product_ = temp_.path() + QStringLiteral("/product");
        source_ = temp_.path() + QStringLiteral("/source/ostiv.mdb");
        makeProductFolder(product_.toStdString(), {});
        makeSourceDatabase(source_.toStdString(), {});
        SqliteFile(source_).exec(QStringLiteral("UPDATE yh SET yhname = 'manager', yhpass = '8888'"));
    }

    QString path(const QString& relative) const { return product_ + QLatin1Char('/') + relative; }

    inline static XServer* x_ = nullptr;
    QTemporaryDir temp_;
    QString product_;
    QString source_;
};
