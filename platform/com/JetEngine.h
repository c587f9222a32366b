// "JRO.JetEngine": the engine's compaction as an automation object, called late-bound by name.
#pragma once

#include "com/Com.h"

#include <atomic>
#include <memory>

namespace jet {
class HeldDatabase;
}

class JetEngine : public IDispatch {
public:
    static CLSID classId();
    static constexpr DISPID kCompactDatabase = 1;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override;
    // CompactDatabase(source connection string, destination connection string).
    HRESULT Invoke(DISPID id, const std::vector<std::string>& args, EXCEPINFO* error) override;

    JetEngine();

private:
    ~JetEngine() override;
    std::atomic<ULONG> references_{1};
    // The database of the last compaction, held until its copy back or the engine's release.
    std::unique_ptr<jet::HeldDatabase> compacted_;
};
