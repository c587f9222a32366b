// A database that this process holds exclusively between its compaction and its copy back: SQLite's
// exclusive lock stays taken, so no other connection reads or writes it in between, and the copy back
// writes through the very connection that holds the lock.
#pragma once

#include <memory>
#include <string>

namespace jet {

class HeldDatabase {
public:
    struct State;
    explicit HeldDatabase(std::unique_ptr<State> state);
    ~HeldDatabase();  // ends the hold where the copy back has not
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    // The hold of this process on the file at `path`, or null.
    static HeldDatabase* find(const std::string& path);

    // Replaces the database's content with its compacted copy at `compacted` in one transaction, which
    // commits only once the copy has been proved whole, then ends the hold. Throws Error, with the
    // database as it was, for a failure, a copy that is not whole, or any other file.
    void replaceWith(const std::string& compacted);

private:
    std::unique_ptr<State> state_;
};

}  // namespace jet
