// A writer of a database that dies (SIGKILL) inside its transaction after SQLite has spilled changed
// pages into the file, as a synchronisation copying large tables does, or any writer killed while it
// commits: the file then holds uncommitted pages, and only its hot journal holds the committed state.
// Run in a child process of its own: "ready" goes to the standard output just before the end.
#pragma once

#include <string>

class DyingWriter {
public:
    // Does not return on success; an exit code when the transaction could not be set up.
    static int run(const std::string& database);
};
