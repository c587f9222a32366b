// Failures reach the programs as the components' own exception: the engine's with the engine's
// message, a component's own with the component's name in front.
#pragma once

#include "ado/Ado.h"
#include "jet/Jet.h"

[[noreturn]] inline void componentError(const QString& name, const QString& text)
{
    throw EADOError((name + QStringLiteral(": ") + text).toStdString());
}

// A command or data set that has no connection to run on.
[[noreturn]] inline void missingConnection(const QString& name)
{
    componentError(name, QStringLiteral("Missing Connection or ConnectionString"));
}

template <class Work>
auto engineCall(Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const jet::Error& e) {
        throw EADOError(e.what());
    }
}
