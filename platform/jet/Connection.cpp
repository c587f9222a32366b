#include "jet/DatabaseFile.h"
#include "jet/Identifier.h"
#include "jet/Jet.h"
#include "jet/LockFile.h"
#include "jet/Messages.h"
#include "jet/SqliteDb.h"

#include <openssl/crypto.h>

#include <strings.h>

namespace jet {

struct Connection::Impl {
    std::string path;      // canonical
    std::string password;  // for the databases that statements name
    std::unique_ptr<LockFile> lock;
    std::shared_ptr<SqliteDb> db;
    bool inTransaction = false;

    ~Impl()
    {
        db.reset();  // before the lock goes
        lock.reset();
        OPENSSL_cleanse(password.data(), password.size());
    }
};

Connection::Connection(const std::string& path, const std::string& password) : impl_(std::make_unique<Impl>())
{
    const std::string canonical = DatabaseFile::locate(DatabaseFile::absolute(path), path);
    impl_->path = canonical;
    impl_->password = password;
    impl_->lock = std::make_unique<LockFile>(canonical, LockFile::Mode::Shared, path);
    DatabaseFile::checkFormat(canonical, false, path);
    impl_->db = std::make_shared<SqliteDb>(canonical, SQLITE_OPEN_READWRITE, path);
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

const std::string& Connection::path() const
{
    return impl_->path;
}

}  // namespace jet

namespace jet {
void Connection::execute(const std::string& statement) { throw Error(Messages::syntaxError(statement)); }
std::unique_ptr<Cursor> Connection::query(const std::string& statement) { throw Error(Messages::syntaxError(statement)); }
void Connection::beginTransaction() {}
void Connection::commit() {}
void Connection::rollback() {}
bool Connection::inTransaction() const { return impl_->inTransaction; }
void compactDatabase(const std::string&, const std::string&) { throw Error("not yet"); }
}
