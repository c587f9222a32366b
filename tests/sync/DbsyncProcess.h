// The real dbsync program in a product folder of its own, driven as a person would: clicks and typing
// through the X server (xdotool), dialogs answered from a script, each dialog read back from its log.
#pragma once

#include "ProgramProcess.h"

class DbsyncProcess : public ProgramProcess {
public:
    // `productFolder` gets a copy of the program; the script and the log go beside it, in "dialogs";
    // `display` is the X server to run on.
    DbsyncProcess(const QString& productFolder, const QString& display);
};
