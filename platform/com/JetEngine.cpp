#include "com/JetEngine.h"

#include "jet/Jet.h"

#include <algorithm>
#include <cctype>

JetEngine::JetEngine() = default;
JetEngine::~JetEngine() = default;

CLSID JetEngine::classId()
{
    return CLSID{"{DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}"};
}

ULONG JetEngine::AddRef()
{
    return ++references_;
}

ULONG JetEngine::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT JetEngine::GetIDsOfNames(const std::string& name, DISPID* id)
{
    if (id == nullptr)
        return E_POINTER;
    // Automation names are matched without regard to case.
    static const std::string method = "compactdatabase";
    // Both ranges have an end, so lengths must match too: "COMPACTDATABASE" fits, "Compact" does
    // not. The cast keeps negative char values away from std::tolower.
    const bool same = std::equal(name.begin(), name.end(), method.begin(), method.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (!same)
        return DISP_E_UNKNOWNNAME;
    *id = kCompactDatabase;
    return S_OK;
}

HRESULT JetEngine::Invoke(DISPID id, const std::vector<std::string>& args, EXCEPINFO* error)
{
    if (id != kCompactDatabase)
        return DISP_E_MEMBERNOTFOUND;
    if (args.size() != 2)
        return DISP_E_BADPARAMCOUNT;
    try {
        compacted_.reset();  // a hold left by an earlier call would lock this compaction out
        compacted_ = jet::compactDatabase(args[0], args[1]);
        return S_OK;
    } catch (const std::exception& failure) {
        if (error != nullptr)
            error->description = failure.what();
        return DISP_E_EXCEPTION;
    }
}
