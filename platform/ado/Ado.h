// The data-access components over the engine: connection, command and data set, as the programs use them.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jet {
class Connection;
class Cursor;
}

// Failure of a component; the message is the component's or the engine's (UTF-8).
class EADOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TConnectMode {
    cmUnknown, cmRead, cmWrite, cmReadWrite, cmShareDenyRead, cmShareDenyWrite, cmShareExclusive, cmShareDenyNone
};

class TADOConnection {
public:
    explicit TADOConnection(const QString& name);
    ~TADOConnection();

    QString Name;
    bool LoginPrompt = true;
    TConnectMode Mode = cmUnknown;
    QString Provider = QStringLiteral("MSDASQL.1");

    // Without the password after an open with "Persist Security Info=False".
    QString ConnectionString() const;
    void SetConnectionString(const QString& text);  // fails while connected

    bool Connected() const;
    void SetConnected(bool connected);  // true opens with no user name, false closes
    void Open(const QString& userId, const QString& password);
    void Close();

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    jet::Connection& engine();  // fails when closed

private:
    QString connectionString_;
    std::unique_ptr<jet::Connection> engine_;
};

class TADOCommand {
public:
    explicit TADOCommand(const QString& name);
    QString Name;
    TADOConnection* Connection = nullptr;
    QString CommandText;
    void Execute();
};

class TField {
public:
    QString FieldName;
    QString AsString() const { return value_; }
    bool IsNull() const { return null_; }

private:
    friend class TADODataSet;
    QString value_;
    bool null_ = true;
};

class TADODataSet {
public:
    explicit TADODataSet(const QString& name);
    ~TADODataSet();

    QString Name;
    TADOConnection* Connection = nullptr;

    QString CommandText() const { return commandText_; }
    void SetCommandText(const QString& text);  // fails while active

    bool Active() const;
    void SetActive(bool active);  // true runs CommandText and stands on the first row
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // "<Name>: Cannot perform this operation on a closed dataset" while closed.
    bool IsEmpty() const;
    bool Eof() const;
    void Next();

    // Case-insensitive; "<Name>: Field '<name>' not found", also while closed (there are no fields).
    TField* FieldByName(const QString& name);

private:
    // Reads row `row_` of the result into the fields; keeps no statement open, so nothing on the
    // connection is blocked by an open data set.
    void loadRow();
    void checkActive() const;
    QString commandText_;
    bool active_ = false;
    bool eof_ = true;
    long row_ = 0;
    std::vector<std::unique_ptr<TField>> fields_;
};
