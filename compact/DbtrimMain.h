// The program's entry: COM and the application object, the main window, the message loop, the end.
#pragma once

#include <exception>

// Runs dbtrim; the process's exit code.
int DbtrimMain(int& argc, char** argv);

// The runtime's box for a failure that escaped start-up: captioned "Application Error", the error
// icon, the exception's class, the module and its message. Gives the exit code 1.
int ReportStartupFailure(const std::exception& error);
