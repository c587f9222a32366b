/*
 * Builds the texts of the engine's errors, placing the path, table or statement between single
 * quotes just as the caller passed it. The functions only return strings; callers such as
 * DatabaseFile and JetSql wrap them in Error and choose the text by the cause.
 */
#include "jet/Messages.h"

namespace jet::Messages {

std::string fileNotFound(const std::string& path) { return "Could not find file '" + path + "'."; }

std::string unrecognizedFormat(const std::string& path) { return "Unrecognized database format '" + path + "'."; }

// Stands for a mismatch only; a damaged verifier is reported by DatabaseFile::ready as an
// unrecognized format.
std::string invalidPassword() { return "Not a valid password."; }

// One text serves several causes, among them a refused lock, missing permission and a directory in
// place of the file.
std::string cannotOpen(const std::string& path)
{
    return "The database engine cannot open the file '" + path +
           "'. It is already opened exclusively by another user, or you need permission to view its data.";
}

// DatabaseFile uses this when creating under a missing directory; a missing file on opening gets
// fileNotFound.
std::string invalidPath(const std::string& path)
{
    return "'" + path +
           "' is not a valid path. Make sure that the path name is spelled correctly and that you are "
           "connected to the server on which the file resides.";
}

std::string databaseExists() { return "Database already exists."; }

std::string inputTableNotFound(const std::string& table)
{
    return "The database engine cannot find the input table or query '" + table +
           "'. Make sure it exists and that its name is spelled correctly.";
}

std::string tableNotFound(const std::string& table) { return "Table '" + table + "' does not exist."; }

std::string tableExists(const std::string& table) { return "Table '" + table + "' already exists."; }

std::string syntaxError(const std::string& statement)
{
    return "Syntax error in query expression '" + statement + "'.";
}

std::string providerNotFound() { return "Provider cannot be found. It may not be properly installed."; }

// Takes no argument, so the rejected text, which may hold a password, is not repeated in the
// message.
std::string badConnectionString()
{
    return "Format of the initialization string is not valid OLE DB connection syntax.";
}

std::string noTransaction()
{
    return "You tried to commit or rollback a transaction without first beginning a transaction.";
}

std::string nestedTransaction() { return "Transactions nested too deeply."; }

std::string diskError() { return "Disk or network error."; }

std::string readOnly() { return "Cannot update. Database or object is read-only."; }

std::string locked() { return "Could not update; currently locked."; }

}  // namespace jet::Messages
