/*
 * Tests per-thread initialization counts, classes registered in process, the memory property bag,
 * parsing and binding monikers, and the running object table. Registrations made here, such as the
 * "test" parser, stay in the process-wide tables once a test ends.
 */
#include "com/creation.h"
#include "com/initialization.h"
#include "com/moniker.h"
#include "com/property_bag.h"
#include "com/task_memory.h"

#include <gtest/gtest.h>
#include <thread>

using namespace zv::com;

namespace {

constexpr CLSID kTestClass = guidLiteral("{6A1F0D7E-3C55-4B0B-9E0D-2B7C2A0F4D11}");

// Frees the returned name with CoTaskMemFree and copes with a null name after a failed call.
std::u16string displayName(IMoniker* moniker) {
    char16_t* name = nullptr;
    EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    std::u16string text(name ? name : u"");
    CoTaskMemFree(name);
    return text;
}

TEST(Initialization, EachThreadCountsItsOwnEntries) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // A new thread starts at zero entries and gets S_OK, whatever the main thread's count is.
    std::thread([] {
        EXPECT_EQ(comEntriesOnThread(), 0);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize(); // one too many is harmless
    EXPECT_EQ(comEntriesOnThread(), 0);
    // Once the count is back at zero, the next entry gets S_OK again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}

TEST(InProcessClasses, AreCreatedByClsidUntilRemoved) {
    registerInProcessClass(kTestClass, [](IUnknown* outer, const IID& iid, void** object) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The temporary bag's first reference is dropped after QueryInterface has added one for
        // the caller, so a failed query leaves nothing alive.
        return MemoryPropertyBag::create({{u"FriendlyName", u"Bag"}})->QueryInterface(iid, object);
    });
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, IID_IPropertyBag, bag.out()), S_OK);
    EXPECT_TRUE(bag);
    ComPtr<IMoniker> wrong;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, IID_IMoniker, wrong.out()), E_NOINTERFACE);
    // Passing any outer object asks for aggregation, which this factory refuses.
    EXPECT_EQ(CoCreateInstance(kTestClass, bag.get(), IID_IPropertyBag, wrong.out()), CLASS_E_NOAGGREGATION);
    unregisterInProcessClass(kTestClass);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, IID_IPropertyBag, bag.out()), REGDB_E_CLASSNOTREG);
}

TEST(PropertyBag, ReadsTextsAndRefusesOtherTypes) {
    const auto bag = MemoryPropertyBag::create({{u"FriendlyName", u"虚拟摄像头"}});
    struct Case {
        const char16_t* name;
        VARTYPE wanted;
        HRESULT expected;
    };
    for (const Case& c :
         {Case{u"FriendlyName", VT_BSTR, S_OK}, Case{u"FriendlyName", VT_EMPTY, S_OK},
          Case{u"FriendlyName", VT_I4, DISP_E_TYPEMISMATCH}, Case{u"Missing", VT_BSTR, E_INVALIDARG}}) {
        VARIANT value;
        // VT_EMPTY asks for the stored type, and VT_I4 asks for a type the bag does not hold.
        value.vt = c.wanted;
        EXPECT_EQ(bag->Read(c.name, &value, nullptr), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(std::u16string(value.bstrVal), u"虚拟摄像头");
        }
        // Runs after every case because Read has reset vt on failure.
        VariantClear(&value);
    }
}

TEST(Monikers, ParseTheirDisplayNamesAndBind) {
    registerMonikerParser(u"test", [](std::u16string_view name, IMoniker** moniker) {
        // The parser's own error passes through MkParseDisplayName unchanged.
        if (name != u"test:bag")
            return MK_E_NOOBJECT;
        *moniker = makeMoniker(std::u16string(name), {}, [](const IID& iid, void** object) {
                       return MemoryPropertyBag::create({})->QueryInterface(iid, object);
                   }).release();
        return S_OK;
    });
    ComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, context.put()), S_OK);
    ComPtr<IMoniker> moniker;
    ULONG eaten = 99;
    EXPECT_EQ(MkParseDisplayName(context.get(), u"other:bag", &eaten, moniker.put()), MK_E_SYNTAX);
    EXPECT_EQ(MkParseDisplayName(context.get(), u"test:cup", &eaten, moniker.put()), MK_E_NOOBJECT);
    // A failed parse leaves eaten at 0 even though it started at 99.
    EXPECT_EQ(eaten, 0u);
    ASSERT_EQ(MkParseDisplayName(context.get(), u"test:bag", &eaten, moniker.put()), S_OK);
    EXPECT_EQ(eaten, 8u);
    EXPECT_EQ(displayName(moniker.get()), u"test:bag");
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(context.get(), nullptr, IID_IPropertyBag, bag.out()), S_OK);
    ComPtr<IUnknown> object;
    // No object binder was given, so binding to an object fails and the out pointer is nulled.
    EXPECT_EQ(moniker->BindToObject(context.get(), nullptr, IID_IUnknown, object.out()), MK_E_NOOBJECT);
    EXPECT_FALSE(object);
}

TEST(RunningObjectTable, KeepsRegistrationsAliveUntilRevoked) {
    ComPtr<IRunningObjectTable> table;
    ASSERT_EQ(GetRunningObjectTable(0, table.put()), S_OK);
    ComPtr<IMoniker> name;
    ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 1234", name.put()), S_OK);
    EXPECT_EQ(displayName(name.get()), u"!FilterGraph 1234");

    auto bag = MemoryPropertyBag::create({});
    std::uint32_t cookie = 0;
    ASSERT_EQ(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, bag.get(), name.get(), &cookie), S_OK);
    IPropertyBag* raw = bag.get();
    // After this reset, only the table's reference keeps the bag alive, so raw still points to a
    // live object.
    bag.reset();
    EXPECT_EQ(table->IsRunning(name.get()), S_OK);
    ComPtr<IUnknown> found;
    ASSERT_EQ(table->GetObject(name.get(), found.put()), S_OK);
    // GetObject returns the registered object itself, compared by address.
    EXPECT_EQ(static_cast<void*>(found.get()), static_cast<void*>(raw));
    found.reset();
    EXPECT_EQ(table->Revoke(cookie), S_OK);
    // Revoking a cookie again is refused, and the name is no longer found afterwards.
    EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
    EXPECT_EQ(table->IsRunning(name.get()), S_FALSE);
    EXPECT_EQ(table->GetObject(name.get(), found.put()), MK_E_UNAVAILABLE);
}

} // namespace
