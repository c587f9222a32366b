#include "jet/PasswordVerifier.h"

#include "jet/Identifier.h"
#include "jet/SqliteDb.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>
#include <vector>

namespace jet {

namespace {

// The size that write produces; check accepts any salt from 8 to 64 bytes.
constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;
// The limit applies to stored counts in check, so kIterations must not exceed it, or newly written
// passwords would be refused as malformed.
constexpr int kMaxIterations = 1000000;  // a hostile file must not stall the open

std::vector<unsigned char> pbkdf2(const std::string& password, const unsigned char* salt, int saltSize, int iterations)
{
    std::vector<unsigned char> out(kHashSize);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, saltSize, iterations,
                          EVP_sha256(), kHashSize, out.data()) != 1)
        throw Error("The database engine could not derive the password verifier.");
    return out;
}

// The key stretching is a pure function of the password, the salt and the count, and costs tens of
// milliseconds: one program run opens the same few databases again and again. Its results are kept for
// the process, by every input of the function; each open still reads the file's own verifier and
// compares against it, so a file whose verifier changed is checked anew.
std::vector<unsigned char> derive(const std::string& password, const unsigned char* salt, int saltSize,
                                  int iterations)
{
    struct Entry {
        std::string password;
        std::vector<unsigned char> salt;
        int iterations;
        std::vector<unsigned char> derived;
    };
    static std::mutex mutex;
    static std::vector<Entry> derivedBefore;  // a handful: the databases of one run
    const std::vector<unsigned char> saltBytes(salt, salt + saltSize);
    {
        std::lock_guard lock(mutex);
        for (const Entry& e : derivedBefore)
            if (e.iterations == iterations && e.salt == saltBytes && e.password == password)
                return e.derived;
    }
    std::vector<unsigned char> derived = pbkdf2(password, salt, saltSize, iterations);
    std::lock_guard lock(mutex);
    if (derivedBefore.size() >= 16)
        derivedBefore.erase(derivedBefore.begin());
    derivedBefore.push_back({password, saltBytes, iterations, derived});
    return derived;
}

std::string table(const std::string& schema)
{
    return quoteQualified(schema, PasswordVerifier::kTable);
}

}  // namespace

void PasswordVerifier::write(SqliteDb& db, const std::string& schema, const std::string& password)
{
    db.exec("CREATE TABLE IF NOT EXISTS " + table(schema) +
            " (salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL)");
    // Clearing the table first leaves one row at most, which check insists on. An empty password
    // stops after this, and the empty table then reads as no password. No transaction is opened
    // here; createDatabase puts its own around the call.
    db.exec("DELETE FROM " + table(schema));
    if (password.empty())
        return;
    std::array<unsigned char, kSaltSize> salt{};
    if (RAND_bytes(salt.data(), kSaltSize) != 1)
        throw Error("The database engine could not make a random salt.");
    std::vector<unsigned char> hash = derive(password, salt.data(), kSaltSize, kIterations);
    SqliteStatement insert(db, "INSERT INTO " + table(schema) + " (salt, hash, iterations) VALUES (?1, ?2, ?3)");
    insert.bindBlob(1, salt.data(), kSaltSize);
    insert.bindBlob(2, hash.data(), kHashSize);
    insert.bind(3, std::int64_t{kIterations});
    insert.step();
    // Unlike a plain memset, this wipe is not optimised away although the buffer is about to be
    // freed.
    OPENSSL_cleanse(hash.data(), hash.size());
}

PasswordVerifier::Result PasswordVerifier::check(SqliteDb& db, const std::string& schema,
                                                 const std::string& password)
{
    SqliteStatement exists(db, "SELECT count(*) FROM " + quoteQualified(schema, "sqlite_schema") +
                                   " WHERE type = 'table' AND name = ?1");
    exists.bind(1, std::string(kTable));
    if (!exists.step() || sqlite3_column_int(exists.get(), 0) == 0)
        return Result::NoPassword;

    SqliteStatement rows(db, "SELECT salt, hash, iterations FROM " + table(schema));
    if (!rows.step())
        return Result::NoPassword;
    sqlite3_stmt* s = rows.get();
    if (sqlite3_column_type(s, 0) != SQLITE_BLOB || sqlite3_column_type(s, 1) != SQLITE_BLOB ||
        sqlite3_column_type(s, 2) != SQLITE_INTEGER)
        return Result::Malformed;
    int saltSize = sqlite3_column_bytes(s, 0);
    int hashSize = sqlite3_column_bytes(s, 1);
    sqlite3_int64 iterations = sqlite3_column_int64(s, 2);
    if (saltSize < 8 || saltSize > 64 || hashSize != kHashSize || iterations < 1 || iterations > kMaxIterations)
        return Result::Malformed;
    std::vector<unsigned char> salt(static_cast<const unsigned char*>(sqlite3_column_blob(s, 0)),
                                    static_cast<const unsigned char*>(sqlite3_column_blob(s, 0)) + saltSize);
    std::vector<unsigned char> stored(static_cast<const unsigned char*>(sqlite3_column_blob(s, 1)),
                                      static_cast<const unsigned char*>(sqlite3_column_blob(s, 1)) + hashSize);
    if (rows.step())
        return Result::Malformed;  // one verifier only
    std::vector<unsigned char> hash = derive(password, salt.data(), saltSize, static_cast<int>(iterations));
    bool same = CRYPTO_memcmp(hash.data(), stored.data(), kHashSize) == 0;
    OPENSSL_cleanse(hash.data(), hash.size());
    return same ? Result::Match : Result::Mismatch;
}

}  // namespace jet
