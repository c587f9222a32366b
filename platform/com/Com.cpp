// The apartment count of each thread and the process-wide class registry.
#include "com/Com.h"

#include "com/JetEngine.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// Being per thread, each CoUninitialize must run on the thread whose CoInitialize it balances.
thread_local int apartments = 0;

std::atomic<bool> failNextInit{false};
std::atomic<int> initCalls{0};
std::atomic<int> uninitCalls{0};

std::mutex observerMutex;
std::function<void()> uninitObserver;

struct Registration {
    CLSID clsid;
    ClassFactory factory;
};

// Guards the map that registry() returns; callers take it before they call registry().
std::mutex registryMutex;
// A function-local static is built on first use, so classes can be registered even during static
// initialisation.
std::map<std::string, Registration>& registry()
{
    static std::map<std::string, Registration> byProgId;
    return byProgId;
}

// Whether the start hook's CoInitialize succeeded (the class library's flag).
bool startSucceeded = false;

}  // namespace

HRESULT CoInitialize(void* /*reserved*/)
{
    ++initCalls;
    // The exchange reads and clears the flag in one step, so one call alone fails. The count stays
    // unchanged, and that call needs no CoUninitialize.
    if (failNextInit.exchange(false))
        return E_FAIL;
    // Two calls on a new thread give S_OK, then S_FALSE, and leave the count at 2.
    return apartments++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    ++uninitCalls;
    {
        std::function<void()> observer;
        {
            std::lock_guard lock(observerMutex);
            // Copied under the lock but called outside it, so the observer may itself replace the
            // observer without a deadlock.
            observer = uninitObserver;
        }
        if (observer)
            observer();
    }
    // An unbalanced call is counted and observed, but the count never goes below zero.
    if (apartments > 0)
        --apartments;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid)
{
    if (clsid == nullptr)
        return E_POINTER;
    std::lock_guard lock(registryMutex);
    const auto found = registry().find(progId);
    if (found == registry().end())
        return CO_E_CLASSSTRING;
    *clsid = found->second.clsid;
    return S_OK;
}

// The checks run in a fixed order and the first failure decides the code. Once `object` is known
// to be non-null it is cleared, so a failed call leaves null there.
HRESULT CoCreateInstance(const CLSID& clsid, void* outer, std::uint32_t context, IID /*iid*/, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (apartments == 0)
        return CO_E_NOTINITIALIZED;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)) == 0)
        return REGDB_E_CLASSNOTREG;
    // The factory is copied out and runs after the lock is released, so it may use the registry
    // itself. If several identifiers share a class, the last in identifier order supplies it.
    ClassFactory factory;
    {
        std::lock_guard lock(registryMutex);
        for (const auto& [progId, registration] : registry())
            if (registration.clsid == clsid)
                factory = registration.factory;
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    IDispatch* made = factory();
    if (made == nullptr)
        return E_FAIL;
    *object = made;
    return S_OK;
}

void RegisterClass(const std::string& progId, const CLSID& clsid, ClassFactory factory)
{
    std::lock_guard lock(registryMutex);
    // Registering an identifier again replaces its class and factory.
    registry()[progId] = Registration{clsid, std::move(factory)};
}

void UnregisterClass(const std::string& progId)
{
    std::lock_guard lock(registryMutex);
    registry().erase(progId);
}

namespace com {

void StartHook()
{
    RegisterJetEngine();
    // S_FALSE also counts as success, since it raised the count and needs its balancing call.
    startSucceeded = SUCCEEDED(CoInitialize(nullptr));
}

void EndHook()
{
    if (startSucceeded) {
        // Cleared first, so a second EndHook does nothing.
        startSucceeded = false;
        CoUninitialize();
    }
}

void RegisterJetEngine()
{
    // A new JetEngine starts with one reference, as the registry expects of a factory.
    RegisterClass(kJetEngineProgId, JetEngine::classId(), [] { return new JetEngine(); });
}

}  // namespace com

namespace com::testing {

void failNextCoInitialize()
{
    failNextInit = true;
}

int coInitializeCalls()
{
    return initCalls;
}

int coUninitializeCalls()
{
    return uninitCalls;
}

void onCoUninitialize(std::function<void()> observer)
{
    std::lock_guard lock(observerMutex);
    uninitObserver = std::move(observer);
}

int apartmentCount()
{
    return apartments;
}

}  // namespace com::testing
