// The texts of the engine's errors, in the Jet engine's own wording. None of them takes a password.
#pragma once

#include <string>

namespace jet::Messages {

std::string fileNotFound(const std::string& path);
std::string unrecognizedFormat(const std::string& path);
std::string invalidPassword();
std::string cannotOpen(const std::string& path);
std::string invalidPath(const std::string& path);
std::string databaseExists();
std::string inputTableNotFound(const std::string& table);
std::string tableNotFound(const std::string& table);
std::string tableExists(const std::string& table);
std::string syntaxError(const std::string& statement);
std::string providerNotFound();
std::string badConnectionString();
std::string noTransaction();
std::string nestedTransaction();
std::string diskError();
std::string readOnly();
std::string locked();

}  // namespace jet::Messages
