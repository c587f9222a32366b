// The database engine that stands in for the Jet 4.0 OLE DB provider: one SQLite file per database,
// a salted password verifier inside it, the Jet SQL forms the programs send, lock files and compaction.
// No Qt here: only SQLite, OpenSSL's libcrypto and the C++ library.
#pragma once

#include "jet/Connection.h"
#include "jet/ConnectionString.h"
#include "jet/Cursor.h"
#include "jet/Error.h"
#include "jet/HeldDatabase.h"
#include "jet/Value.h"

#include <memory>
#include <string>

namespace jet {

inline constexpr const char* kProvider = "Microsoft.Jet.OLEDB.4.0";

// Creates a new, empty database at `path` protected by `password` (none when empty).
// Fails when anything exists at `path`.
void createDatabase(const std::string& path, const std::string& password);

// Writes a compacted copy of the source database to the destination path (which must not exist in
// any form), protected by the destination's password. Needs the source exclusively, and keeps it so
// in the hold it returns: nothing else reads or writes the source until its copy back has replaced
// its content (once the copy has been proved whole) or the hold is dropped.
[[nodiscard]] std::unique_ptr<HeldDatabase> compactDatabase(const std::string& sourceConnectionString,
                                                            const std::string& destinationConnectionString);

// The parts of a whole-file copy that concern databases of this engine: a database is copied as a
// snapshot of one committed state, never as bytes read while another connection commits.
enum class DatabaseCopy {
    NotDatabase,  // the call does not apply: the caller copies the bytes and puts them in place
    Done,
    Failed,  // busy, unreadable, disk full: the target is as it was
};
// Where `from` and the existing `to` are both databases, replaces the content of `to` in place under
// SQLite's own locks, so that every connection to it sees the new content (a file renamed over it would
// leave them writing into the old one). A database that this process holds for its copy back is written
// through its hold, and only by the copy its compaction made.
DatabaseCopy replaceDatabase(const std::string& from, const std::string& to);
// Where `from` is a database, writes the snapshot into `fresh`, a new empty file that nobody sees
// until the caller has flushed it and put it in place.
DatabaseCopy snapshotDatabase(const std::string& from, const std::string& fresh);

// Name of the SQLite VFS that the engine opens files with; empty for SQLite's default (tests wrap it).
void setVfsName(const std::string& name);

}  // namespace jet
