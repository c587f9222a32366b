// The test program run as a child process: either as dbtrim itself, whose window is then driven by
// scripted clicks, or as another program that holds the database open.
#pragma once

// Runs the child named in argv[1] and gives its exit code, or -1 when argv names no child.
int runChildIfAsked(int argc, char** argv);

// argv[1] of a child that runs dbtrim: then argv[2] is the action ("exit", "close", "menu", "alt-f4",
// "compact"), and "--fail-coinit" may follow. It prints key=value lines on stdout.
inline constexpr const char* kRunProgram = "--child-dbtrim";
// argv[1] of a child that opens argv[2] with the password argv[3], says "ready" and holds it until
// its stdin ends.
inline constexpr const char* kHoldDatabase = "--child-hold";
