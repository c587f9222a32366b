/*
 * Fills in the program path, set at build time, and a "dialogs" folder beside the product folder,
 * then leaves all driving of the process to ProgramProcess.
 */
#include "DbsyncProcess.h"

#include <QDir>

#ifndef DBSYNC_PROGRAM
#error "DBSYNC_PROGRAM must name the built program"
#endif

namespace {

QString dialogFolder(const QString& productFolder)
{
    const QString folder = productFolder + QStringLiteral("/../dialogs");
    // The folder must exist first, because canonicalPath() returns an empty string for a missing
    // path.
    QDir().mkpath(folder);
    return QDir(folder).canonicalPath();
}

}  // namespace

DbsyncProcess::DbsyncProcess(const QString& productFolder, const QString& display)
    : ProgramProcess(QStringLiteral(DBSYNC_PROGRAM), productFolder, dialogFolder(productFolder), display)
{
}
