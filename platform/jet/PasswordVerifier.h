// The database password's verifier: a random salt and a PBKDF2-HMAC-SHA256 derivation, kept in a
// system table of the engine's own inside the database file. The password itself is never stored.
#pragma once

#include <string>

namespace jet {

class SqliteDb;

class PasswordVerifier {
public:
    // The system table; names starting "MSys" are the engine's and invisible to statements.
    static constexpr const char* kTable = "MSysPassword";
    // Moderate on purpose: the programs open several databases per run.
    static constexpr int kIterations = 60000;

    enum class Result { NoPassword, Match, Mismatch, Malformed };

    // Replaces the verifier in `schema`; an empty password leaves the database without one.
    static void write(SqliteDb& db, const std::string& schema, const std::string& password);
    static Result check(SqliteDb& db, const std::string& schema, const std::string& password);
};

}  // namespace jet
