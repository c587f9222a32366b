// The apartment count, the class registry and "JRO.JetEngine" over the real engine.
#include "com/Com.h"
#include "jet/Jet.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A registered class whose objects count their references.
class Counted : public IDispatch {
public:
    // Shared by all objects of the class, so a test can see from outside whether its object still
    // exists.
    static inline int alive = 0;
    Counted() { ++alive; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        // The count is copied to a local because the member may not be read once the object has
        // deleted itself.
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetIDsOfNames(const std::string&, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, const std::vector<std::string>&, EXCEPINFO*) override { return S_OK; }

private:
    // Private, so code outside the class cannot delete an object or put one on the stack; Release
    // is the way to end it.
    ~Counted() override { --alive; }
    // Starts at one: the creator owns the first reference and need not call AddRef.
    ULONG references = 1;
};

// Leaves the thread without an apartment whatever the test did.
class Com : public ::testing::Test {
protected:
    // Apartments are counted, so one release per successful CoInitialize is needed; the loop runs
    // until none is left. The class is unregistered too, so that no registration leaks into the
    // next test.
    void TearDown() override
    {
        while (com::testing::apartmentCount() > 0)
            CoUninitialize();
        UnregisterClass("Test.Counted");
    }
};

// S_FALSE is still a success and adds to the count, so two initialisations need two releases.
TEST_F(Com, ApartmentCountGivesTheRealResults)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "already initialised";
    EXPECT_EQ(com::testing::apartmentCount(), 2);
    CoUninitialize();
    EXPECT_EQ(com::testing::apartmentCount(), 1);
    CoUninitialize();
    EXPECT_EQ(com::testing::apartmentCount(), 0);
    CoUninitialize();  // unbalanced: harmless
    EXPECT_EQ(com::testing::apartmentCount(), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "a new apartment after the last release";
}

// The forced failure adds nothing to the count and is used up by one call, so the second call
// succeeds.
TEST_F(Com, InitialisationCanBeMadeToFailOnce)
{
    com::testing::failNextCoInitialize();
    EXPECT_EQ(CoInitialize(nullptr), E_FAIL);
    EXPECT_EQ(com::testing::apartmentCount(), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

// The class is registered and the test's own thread is initialised, so the error on the other
// thread can come just from that thread having no apartment.
TEST_F(Com, EachThreadHasItsOwnApartment)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    RegisterClass("Test.Counted", CLSID{"{counted}"}, [] { return new Counted(); });
    HRESULT onOtherThread = S_OK;
    // Starts at a value no count can have, so that the 0 expected below proves the thread wrote
    // it.
    int otherCount = -1;
    std::thread([&] {
        otherCount = com::testing::apartmentCount();
        void* object = nullptr;
        onOtherThread = CoCreateInstance(CLSID{"{counted}"}, nullptr, CLSCTX_INPROC_SERVER, IID::IDispatch, &object);
    }).join();
    EXPECT_EQ(otherCount, 0);
    EXPECT_EQ(onOtherThread, CO_E_NOTINITIALIZED);
}

// Follows one class through its life: refused without an apartment, found by name, created,
// released, and unknown again after it is unregistered.
TEST_F(Com, CreationByProgramIdentifier)
{
    const CLSID id{"{counted}"};
    RegisterClass("Test.Counted", id, [] { return new Counted(); });
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID::IDispatch, &object), CO_E_NOTINITIALIZED)
        << "no apartment yet";
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CLSID found;
    ASSERT_EQ(CLSIDFromProgID("Test.Counted", &found), S_OK);
    EXPECT_EQ(found, id);
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID::IDispatch, &object),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Counted::alive, 1);
    // The single Release must destroy the object; if creation had kept a reference of its own,
    // alive would stay at 1.
    static_cast<IDispatch*>(object)->Release();
    EXPECT_EQ(Counted::alive, 0) << "one reference, given to the caller";

    UnregisterClass("Test.Counted");
    EXPECT_EQ(CLSIDFromProgID("Test.Counted", &found), CO_E_CLASSSTRING);
    // Here object still holds the address of the released object, so the check below shows that a
    // failed creation resets the pointer to null.
    EXPECT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID::IDispatch, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Com, StartAndEndHooksBalance)
{
    // The number of calls runs on across tests, so the test compares with the value at its start
    // and not with zero.
    const int before = com::testing::coUninitializeCalls();
    com::StartHook();
    EXPECT_EQ(com::testing::apartmentCount(), 1);
    CLSID engine;
    EXPECT_EQ(CLSIDFromProgID("JRO.JetEngine", &engine), S_OK) << "registered by the start hook";
    com::EndHook();
    // The second call must do nothing, since the start hook's one initialisation has already been
    // released.
    com::EndHook();
    EXPECT_EQ(com::testing::coUninitializeCalls(), before + 1);
    EXPECT_EQ(com::testing::apartmentCount(), 0);

    com::testing::failNextCoInitialize();
    com::StartHook();
    com::EndHook();
    EXPECT_EQ(com::testing::coUninitializeCalls(), before + 1) << "no release after a failed start";

    // The observer must see the one release made by the end hook.
    int observed = 0;
    com::testing::onCoUninitialize([&] { ++observed; });
    com::StartHook();
    com::EndHook();
    // Removes the observer, which refers to a local variable of this test and must not be called
    // after it ends.
    com::testing::onCoUninitialize({});
    EXPECT_EQ(observed, 1);
}

// Adds to the apartment clean-up a fresh temporary folder and a live engine object made through
// the class registry.
class JetEngine : public Com {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "comtest.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Must come before the lookup: the hook both opens the apartment and registers the engine
        // class.
        com::StartHook();
        CLSID id;
        ASSERT_EQ(CLSIDFromProgID("JRO.JetEngine", &id), S_OK);
        void* object = nullptr;
        ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID::IDispatch, &object),
                  S_OK);
        engine = static_cast<IDispatch*>(object);
    }
    void TearDown() override
    {
        // Null when a failed assertion ended SetUp early; TearDown still runs then. The object is
        // released before the end hook closes its apartment.
        if (engine != nullptr)
            engine->Release();
        com::EndHook();
        Com::TearDown();
        // The error_code overload keeps a failed removal from throwing out of the clean-up.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static std::string connection(const fs::path& file, const std::string& password)
    {
        return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() +
               ";Jet OLEDB:Database Password=" + password + ";";
    }

    fs::path dir;
    IDispatch* engine = nullptr;
};

// Covers late-bound use: the method's name is turned into an id, and Invoke then takes the source
// and target connection strings in that order.
TEST_F(JetEngine, CompactDatabaseByName)
{
    DISPID id = 0;
    EXPECT_EQ(engine->GetIDsOfNames("Compact", &id), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(engine->GetIDsOfNames("compactdatabase", &id), S_OK) << "names match whatever their case";
    ASSERT_EQ(engine->GetIDsOfNames("CompactDatabase", &id), S_OK);

    const fs::path source = dir / "ostiv.mdb", target = dir / "compact.tmp";
    jet::createDatabase(source.string(), "secret");
    EXCEPINFO error;
    // One argument instead of two is refused by count, and an id that was never given out is
    // refused as an unknown member.
    EXPECT_EQ(engine->Invoke(id, {connection(source, "secret")}, &error), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(engine->Invoke(id + 1, {connection(source, "secret"), connection(target, "secret")}, &error),
              DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(engine->Invoke(id, {connection(source, "secret"), connection(target, "secret")}, &error), S_OK)
        << error.description;
    // Opening the target with the same password shows that compacting produced a usable database
    // and kept its protection.
    EXPECT_NO_THROW(jet::Connection(target.string(), "secret"));
}

// Engine errors arrive as DISP_E_EXCEPTION with the reason in EXCEPINFO, so a caller has to read
// the description to tell them apart.
TEST_F(JetEngine, EngineFailuresCarryTheirDescription)
{
    DISPID id = 0;
    ASSERT_EQ(engine->GetIDsOfNames("CompactDatabase", &id), S_OK);
    const fs::path source = dir / "ostiv.mdb", target = dir / "compact.tmp";

    EXCEPINFO error;
    EXPECT_EQ(engine->Invoke(id, {connection(source, "secret"), connection(target, "secret")}, &error),
              DISP_E_EXCEPTION) << "missing source";
    EXPECT_FALSE(error.description.empty());

    jet::createDatabase(source.string(), "secret");
    // Cleared so that the text of the first failure cannot satisfy the check on the second.
    error = {};
    EXPECT_EQ(engine->Invoke(id, {connection(source, "wrong"), connection(target, "wrong")}, &error),
              DISP_E_EXCEPTION) << "wrong password";
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(error.description.find("wrong"), std::string::npos) << "no password in the message";
    // A refused source must not leave a target file behind.
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
