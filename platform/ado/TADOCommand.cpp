/*
 * Runs a statement that returns no rows, on the connection assigned beforehand.
 */
#include "ado/Ado.h"
#include "ado/EngineCall.h"

TADOCommand::TADOCommand(const QString& name) : Name(name) {}

void TADOCommand::Execute()
{
    if (!Connection)
        missingConnection(Name);
    // Fetched outside engineCall, since a closed connection already throws EADOError.
    jet::Connection& engine = Connection->engine();
    engineCall([&] { engine.execute(CommandText.toStdString()); });
}
