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

// The part of a whole-file copy that concerns databases of this engine. Where `from` is one, a
// snapshot of one committed state of it is copied, never bytes read while another connection commits.
// Over a database that exists at `to`, the content is replaced in place under SQLite's own locks, so
// that every connection to it sees the new content (a file renamed over it would leave them writing
// into the old one), and a database that this process holds for its copy back is written through its
// hold. Elsewhere (and always for an empty `to`) the snapshot goes into `fresh`, a new empty file that
// the caller then puts in place.
enum class FileCopy {
    NotDatabase,  // `from` is no database (and `to` is not held): the caller copies the bytes
    InPlace,      // `to` holds the copy; `fresh` is unused
    IntoFresh,    // `fresh` holds the copy, written but not yet flushed
    Failed,       // busy, unreadable, disk full: `to` is as it was
};
FileCopy copyDatabaseFile(const std::string& from, const std::string& to, const std::string& fresh);

// Name of the SQLite VFS that the engine opens files with; empty for SQLite's default (tests wrap it).
void setVfsName(const std::string& name);

}  // namespace jet
