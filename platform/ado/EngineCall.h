// Engine failures reach the programs as the components' own exception, with the engine's message.
#pragma once

#include "ado/Ado.h"
#include "jet/Jet.h"

template <class Work>
auto engineCall(Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const jet::Error& e) {
        throw EADOError(e.what());
    }
}
