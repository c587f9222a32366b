// Another SQLite client of a database in a process of its own (Python's sqlite3 module): it holds
// transactions, stays open idle, or commits in a loop while a program of ours works on the file.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class SqlitePeer {
public:
    explicit SqlitePeer(const QString& database);  // fails the test when python3 cannot be started
    ~SqlitePeer();
    SqlitePeer(const SqlitePeer&) = delete;
    SqlitePeer& operator=(const SqlitePeer&) = delete;

    // One statement on the peer's connection: "ok", "ok <first value>", "busy" or "error <text>".
    QString sql(const QString& statement);

    // Commits "BEGIN IMMEDIATE; <script>; COMMIT" over and over until stopLoop(), "{i}" counting up.
    void startLoop(const QString& script);
    struct LoopResult {
        QList<int> accepted;  // the values of {i} whose COMMIT succeeded
        int refused = 0;
    };
    LoopResult stopLoop();

private:
    QString ask(const QString& line);  // its answer line; empty after a time-out
    QString answer();
    QProcess process_;
};
