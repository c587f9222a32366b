// The COM apartment of the user-interface thread and automation objects by program identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DISPID = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;  // already initialised on this thread
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;

struct CLSID {
    std::string value;
    bool operator==(const CLSID&) const = default;
};
enum class IID { IDispatch };

struct EXCEPINFO {
    std::string description;
};

// The dispatch interface; arguments are strings (the only kind the programs pass).
class IDispatch {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
    virtual HRESULT Invoke(DISPID id, const std::vector<std::string>& args, EXCEPINFO* error) = 0;

protected:
    virtual ~IDispatch() = default;
};

// Per-thread apartment count: S_OK first time, S_FALSE when already initialised.
HRESULT CoInitialize(void* reserved);
// Balances one CoInitialize (also one that gave S_FALSE); nothing on a thread without an apartment.
void CoUninitialize();

// CO_E_CLASSSTRING for an identifier that nothing has registered.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
// Fails with CO_E_NOTINITIALIZED on a thread without an apartment, REGDB_E_CLASSNOTREG for a class
// that is not registered. The object comes with one reference, released by the caller.
HRESULT CoCreateInstance(const CLSID& clsid, void* outer, std::uint32_t context, IID iid, void** object);

// The class registry of this platform (process-wide). The factory returns an object with one reference.
using ClassFactory = std::function<IDispatch*()>;
void RegisterClass(const std::string& progId, const CLSID& clsid, ClassFactory factory);
void UnregisterClass(const std::string& progId);

namespace com {
// The class library's COM support: the application object's start hook and its end.
void StartHook();   // CoInitialize(nullptr), noting success
void EndHook();     // CoUninitialize() once when the start succeeded

// Registers "JRO.JetEngine" (CompactDatabase over the engine); done by StartHook.
void RegisterJetEngine();
inline constexpr const char* kJetEngineProgId = "JRO.JetEngine";
}  // namespace com

namespace com::testing {
// The next CoInitialize on any thread fails with E_FAIL (once).
void failNextCoInitialize();
// Calls since the start of the process (all threads).
int coInitializeCalls();
int coUninitializeCalls();
// Called on every CoUninitialize, before the count drops; empty to remove.
void onCoUninitialize(std::function<void()> observer);
// The apartment count of the calling thread.
int apartmentCount();
}  // namespace com::testing
