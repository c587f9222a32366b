#include "jet/DatabaseFile.h"
#include "jet/Identifier.h"
#include "jet/Jet.h"
#include "jet/JetSql.h"
#include "jet/LockFile.h"
#include "jet/Messages.h"
#include "jet/SqliteCursor.h"
#include "jet/SqliteDb.h"
#include "jet/TableCopy.h"

#include <openssl/crypto.h>

#include <strings.h>

namespace jet {

namespace {

// The engine's own tables and SQLite's are not there for statements.
bool hiddenName(const std::string& name)
{
    // The compared lengths cover just the prefixes, so "msysObjects" and "SQLITE_sequence" are
    // both hidden.
    return strncasecmp(name.c_str(), "MSys", 4) == 0 || strncasecmp(name.c_str(), "sqlite_", 7) == 0;
}

// "stock" becomes "stock.mdb", while "Stock.MDB" stays. The length test keeps the pointer inside
// names shorter than the extension.
std::string withExtension(const std::string& database)
{
    if (database.size() >= 4 && strcasecmp(database.c_str() + database.size() - 4, ".mdb") == 0)
        return database;
    return database + ".mdb";
}

struct Attached {
    std::string path;    // canonical
    std::string schema;  // its name on the SQLite handle
    std::unique_ptr<LockFile> lock;
};

// SQLite's handle and the lock files of the databases it has open. Shared with the cursors, so that
// a file stays locked while anything still reads it.
struct OpenFiles {
    std::unique_ptr<LockFile> lock;
    std::vector<Attached> attached;
    std::unique_ptr<SqliteDb> db;

    ~OpenFiles()
    {
        db.reset();  // closes every file before its lock goes
        attached.clear();
        lock.reset();
    }
};

}  // namespace

struct Connection::Impl {
    std::string path;      // canonical
    std::string password;  // for the databases that statements name
    std::shared_ptr<OpenFiles> files = std::make_shared<OpenFiles>();
    // Refers into `files`, so it must be declared after it.
    std::vector<Attached>& attached = files->attached;
    // Shares ownership of the whole OpenFiles, not of the handle alone; a cursor holding this
    // pointer therefore keeps the locks too.
    std::shared_ptr<SqliteDb> db;  // files->db, owning `files` with it
    // Only ever goes up, even when an attach fails, so no schema name is used twice on this
    // handle.
    int schemas = 0;
    bool inTransaction = false;

    // Overwrites the password before the string gives its memory back.
    ~Impl() { OPENSSL_cleanse(password.data(), password.size()); }

    // The schema of a database that a statement names; opened and attached on first use.
    std::string schemaFor(const std::optional<std::string>& database)
    {
        if (!database)
            return "main";
        const std::string shown = DatabaseFile::absolute(withExtension(*database));
        const std::string canonical = DatabaseFile::locate(shown, shown);
        // Canonical paths are compared, so a statement that names the connection's own file by
        // another spelling uses "main" and does not attach it again.
        if (canonical == path)
            return "main";
        for (const Attached& a : attached)
            if (a.path == canonical)
                return a.schema;
        // The lock is taken before SQLite opens the file. If attaching fails, the local pointer
        // releases it.
        auto fileLock = std::make_unique<LockFile>(canonical, LockFile::Mode::Shared, shown);
        const std::string schema = "db" + std::to_string(++schemas);
        {
            // The path can be bound as a value, but a schema name cannot, hence the quoting. The
            // block ends the statement before the new schema is used.
            SqliteStatement attach(*db, "ATTACH DATABASE ?1 AS " + quoteIdentifier(schema));
            attach.bind(1, canonical);
            int rc = sqlite3_step(attach.get());
            if (rc != SQLITE_DONE)
                throwSqlite(db->get(), rc, shown);
        }
        try {
            // The connection's own password is tried on the attached database; statements supply
            // none.
            DatabaseFile::ready(*db, schema, password, false, shown);
        } catch (...) {
            // Inside a transaction SQLite keeps it attached: then it stays, unreachable by any name.
            if (sqlite3_exec(db->get(), ("DETACH DATABASE " + quoteIdentifier(schema)).c_str(), nullptr, nullptr,
                             nullptr) != SQLITE_OK)
                attached.push_back({std::string(), schema, std::move(fileLock)});
            throw;
        }
        attached.push_back({canonical, schema, std::move(fileLock)});
        return schema;
    }

    // The stored name of a user table, matched without regard to letter case.
    std::optional<std::string> findTable(const std::string& schema, const std::string& name)
    {
        if (hiddenName(name))
            return std::nullopt;
        SqliteStatement s(*db, "SELECT name FROM " + quoteQualified(schema, "sqlite_schema") +
                                   " WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        s.bind(1, name);
        if (!s.step())
            return std::nullopt;
        return s.text(0);
    }

    // Runs `work` so that it happens whole or not at all.
    template <class Work>
    void atomically(Work work)
    {
        // A savepoint works both inside and outside a transaction. Outside one it opens a
        // transaction, and the final RELEASE commits it; inside one the changes wait for the
        // caller's commit.
        db->exec("SAVEPOINT jet_statement");
        try {
            work();
            db->exec("RELEASE jet_statement");
        } catch (...) {
            sqlite3* h = db->get();
            // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE must
            // follow. The plain sqlite3_exec calls ignore their results, and the first error is
            // the one thrown on.
            sqlite3_exec(h, "ROLLBACK TO jet_statement", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "RELEASE jet_statement", nullptr, nullptr, nullptr);
            // A transaction can remain open if the RELEASE failed. It is ended here only when the
            // caller began none, since otherwise the earlier statements would be lost with it.
            if (!inTransaction && !sqlite3_get_autocommit(h))
                sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::unique_ptr<Cursor> select(const TableRef& ref)
    {
        const std::string schema = schemaFor(ref.database);
        auto table = findTable(schema, ref.table);
        if (!table)
            throw Error(Messages::inputTableNotFound(ref.table));
        return std::make_unique<SqliteCursor>(db, "SELECT * FROM " + quoteQualified(schema, *table));
    }
};

Connection::Connection(const std::string& path, const std::string& password) : impl_(std::make_unique<Impl>())
{
    const std::string canonical = DatabaseFile::locate(DatabaseFile::absolute(path), path);
    impl_->path = canonical;
    impl_->password = password;
    OpenFiles& files = *impl_->files;
    // The shared lock comes before the file is opened, and the handle before the check that uses
    // it. If a later step throws, `impl_` is already complete and its destruction closes the file
    // and then unlocks it.
    files.lock = std::make_unique<LockFile>(canonical, LockFile::Mode::Shared, path);
    files.db = std::make_unique<SqliteDb>(canonical, SQLITE_OPEN_READWRITE, path);
    impl_->db = std::shared_ptr<SqliteDb>(impl_->files, files.db.get());
    DatabaseFile::ready(*impl_->db, "main", password, false, path);
}

std::unique_ptr<Connection> Connection::open(const std::string& connectionString)
{
    ConnectionString cs = ConnectionString::parse(connectionString);
    if (strcasecmp(cs.provider().c_str(), kProvider) != 0)
        throw Error(Messages::providerNotFound());
    return std::make_unique<Connection>(cs.dataSource(), cs.password());
}

Connection::~Connection() = default;

void Connection::execute(const std::string& statement)
{
    const JetStatement st = JetSql::parse(statement);
    Impl& d = *impl_;
    switch (st.kind) {
    case JetStatement::Kind::Select:
        d.select(st.target);
        return;
    case JetStatement::Kind::DropTable: {
        const std::string schema = d.schemaFor(st.target.database);
        auto table = d.findTable(schema, st.target.table);
        if (!table)
            throw Error(Messages::tableNotFound(st.target.table));
        d.atomically([&] { d.db->exec("DROP TABLE " + quoteQualified(schema, *table)); });
        return;
    }
    case JetStatement::Kind::SelectInto: {
        const std::string target = d.schemaFor(st.target.database);
        const std::string source = d.schemaFor(st.source.database);
        if (hiddenName(st.target.table) || d.findTable(target, st.target.table))
            throw Error(Messages::tableExists(st.target.table));
        auto table = d.findTable(source, st.source.table);
        if (!table)
            throw Error(Messages::inputTableNotFound(st.source.table));
        d.atomically([&] { TableCopy::copy(*d.db, source, *table, target, st.target.table); });
        return;
    }
    }
}

std::unique_ptr<Cursor> Connection::query(const std::string& statement)
{
    const JetStatement st = JetSql::parse(statement);
    // Other kinds are refused before anything is touched.
    if (st.kind != JetStatement::Kind::Select)
        throw Error(Messages::syntaxError(statement));
    return impl_->select(st.target);
}

void Connection::beginTransaction()
{
    if (impl_->inTransaction)
        throw Error(Messages::nestedTransaction());
    impl_->db->exec("BEGIN");
    // Set only after BEGIN succeeded; a failed BEGIN leaves the connection outside a transaction.
    impl_->inTransaction = true;
}

void Connection::commit()
{
    if (!impl_->inTransaction)
        throw Error(Messages::noTransaction());
    sqlite3* h = impl_->db->get();
    // Cleared before anything can fail, so after a failed commit the caller may begin anew and
    // must not call rollback.
    impl_->inTransaction = false;
    // Autocommit is on again only if SQLite has ended the transaction by itself; success must not
    // be reported for lost changes.
    if (sqlite3_get_autocommit(h))  // SQLite rolled it back after a failure
        throw Error("The transaction could not be committed: it was rolled back after an earlier error.");
    int rc = sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throwSqlite(h, rc, impl_->db->shownPath());
    }
}

void Connection::rollback()
{
    if (!impl_->inTransaction)
        throw Error(Messages::noTransaction());
    impl_->inTransaction = false;
    sqlite3* h = impl_->db->get();
    // If SQLite has already rolled back, the goal is reached, and another ROLLBACK would be an
    // error.
    if (!sqlite3_get_autocommit(h))
        impl_->db->exec("ROLLBACK");
}

bool Connection::inTransaction() const
{
    // Stays true after SQLite's own rollback, until the caller commits or rolls back.
    return impl_->inTransaction;
}

const std::string& Connection::path() const
{
    // The canonical path, which may differ from the one passed in.
    return impl_->path;
}

}  // namespace jet
