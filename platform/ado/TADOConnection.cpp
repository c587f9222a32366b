#include "ado/Ado.h"
#include "ado/EngineCall.h"

#include "jet/Jet.h"

namespace {

const char* const kObjectOpen = "Operation is not allowed when the object is open.";
const char* const kObjectClosed = "Operation is not allowed when the object is closed.";

}  // namespace

TADOConnection::TADOConnection(const QString& name) : Name(name) {}

TADOConnection::~TADOConnection() = default;

QString TADOConnection::ConnectionString() const
{
    return connectionString_;
}

void TADOConnection::SetConnectionString(const QString& text)
{
    if (engine_)
        throw EADOError(kObjectOpen);
    connectionString_ = text;
}

bool TADOConnection::Connected() const
{
    return engine_ != nullptr;
}

void TADOConnection::SetConnected(bool connected)
{
    if (connected)
        Open(QString(), QString());
    else
        Close();
}

void TADOConnection::Open(const QString& /*userId*/, const QString& /*password*/)
{
    // The user name and password are the workgroup's; the default one has "Admin" without a password,
    // as the programs open it. The database password travels in the connection string.
    if (engine_)
        return;
    engineCall([&] {
        jet::ConnectionString cs = jet::ConnectionString::parse(connectionString_.toStdString());
        if (!cs.get("Provider"))
            cs.pairs.insert(cs.pairs.begin(), {"Provider", Provider.toStdString()});
        engine_ = jet::Connection::open(cs.toString(true));
        if (!cs.persistSecurityInfo())
            connectionString_ = QString::fromStdString(cs.toString(false));
    });
}

void TADOConnection::Close()
{
    engine_.reset();  // a transaction still open is rolled back
}

void TADOConnection::BeginTrans()
{
    engineCall([&] { engine().beginTransaction(); });
}

void TADOConnection::CommitTrans()
{
    engineCall([&] { engine().commit(); });
}

void TADOConnection::RollbackTrans()
{
    engineCall([&] { engine().rollback(); });
}

bool TADOConnection::InTransaction() const
{
    return engine_ && engine_->inTransaction();
}

jet::Connection& TADOConnection::engine()
{
    if (!engine_)
        throw EADOError(kObjectClosed);
    return *engine_;
}
