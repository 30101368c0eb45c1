/*
 * Tests GUID parsing and formatting, the BSTR memory layout, the file-backed class registry,
 * failures when creating objects, and dispatch argument checks. The registry tests point the user
 * and system registry files at a temporary directory for each process through environment
 * variables, so every test starts without registry files.
 */
#include "com/bstr.h"
#include "com/class_registry.h"
#include "com/creation.h"
#include "com/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zv::com;
namespace fs = std::filesystem;

namespace {

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
    // Lower-case input parses, but formatGuid writes upper case with braces.
    const GUID parsed = guidLiteral("{32e85e39-1802-43d2-99ef-2cf83e195f07}");
    EXPECT_EQ(parsed.Data1, 0x32E85E39u);
    EXPECT_EQ(parsed.Data2, 0x1802);
    EXPECT_EQ(parsed.Data4[0], 0x99);
    EXPECT_EQ(parsed.Data4[7], 0x07);
    EXPECT_EQ(formatGuid(parsed), "{32E85E39-1802-43D2-99EF-2CF83E195F07}");
    // Rejected: an empty string, a GUID without braces, a non-hex digit, a wrong separator, and a
    // missing closing brace.
    for (const char* bad :
         {"", "32E85E39-1802-43D2-99EF-2CF83E195F07", "{32E85E39-1802-43D2-99EF-2CF83E195F0G}",
          "{32E85E39+1802-43D2-99EF-2CF83E195F07}", "{32E85E39-1802-43D2-99EF-2CF83E195F07"})
        EXPECT_FALSE(parseGuid(bad)) << bad;
}

TEST(Bstr, HoldsUtf16TextWithItsLengthBeforeIt) {
    // Five UTF-16 units, the middle one a null, which shows that length is counted rather than
    // searched for.
    const std::u16string text(u"粮库\0发票", 5);
    const BSTR copy = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 5u);
    EXPECT_EQ(SysStringByteLen(copy), 10u);
    EXPECT_EQ(std::u16string(copy, 5), text);
    EXPECT_EQ(copy[5], u'\0');
    std::uint32_t prefix = 0;
    // The four bytes before the text hold its byte length, 10 for 5 units, and a terminator
    // follows the last unit.
    std::memcpy(&prefix, reinterpret_cast<const char*>(copy) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    SysFreeString(copy);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // Tied to the process id so that separate test processes do not share files; the
        // environment variables are overwritten on each SetUp.
        dir = fs::temp_directory_path() / ("comtest" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("ZV_COM_REGISTRY", (dir / "user.reg").c_str(), 1);
        ::setenv("ZV_COM_SYSTEM_REGISTRY", (dir / "system.reg").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Registry, UserKeysHideSystemKeysAndEditsGoToTheUserFile) {
    std::ofstream(dir / "system.reg") << "[Demo.Class\\CLSID]\n@={00000000-0000-0000-0000-000000000001}\n"
                                         "[CLSID\\{00000000-0000-0000-0000-000000000001}]\n@=System class\n";
    const ClassRegistry registry = ClassRegistry::fromEnvironment();
    // Key names are matched without regard to case.
    EXPECT_EQ(registry.value("demo.class\\clsid"), "{00000000-0000-0000-0000-000000000001}");
    // edit writes only to the user file; its values then hide the system file's value under the
    // same key.
    ASSERT_TRUE(registry.edit([](RegistryFile& file) {
        file.setValue("Demo.Class\\CLSID", "", "{00000000-0000-0000-0000-000000000002}");
        file.setValue("Demo.Class\\Sub\\Deeper", "Name", "value=with=equals");
        file.createKey("Demo.Class\\Empty");
        file.setValue("Other", "", "kept");
    }));
    EXPECT_EQ(registry.value("Demo.Class\\CLSID"), "{00000000-0000-0000-0000-000000000002}");
    EXPECT_EQ(registry.value("DEMO.CLASS\\SUB\\DEEPER", "name"), "value=with=equals");
    EXPECT_TRUE(registry.keyExists("Demo.Class\\Empty"));
    // The user file is readable and writable only by its owner.
    EXPECT_EQ(fs::status(dir / "user.reg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // deleteTree also ignores case and removes only user keys, so the system value shows through
    // again while "Other" stays.
    ASSERT_TRUE(registry.edit([](RegistryFile& file) { file.deleteTree("demo.class"); }));
    EXPECT_FALSE(registry.keyExists("Demo.Class\\Empty"));
    EXPECT_EQ(registry.value("Other"), "kept");
    EXPECT_EQ(registry.value("Demo.Class\\CLSID"), "{00000000-0000-0000-0000-000000000001}")
        << "system again";

    // A value containing a newline cannot be written, so edit reports failure.
    EXPECT_FALSE(registry.edit([](RegistryFile& file) { file.setValue("Bad", "", "two\nlines"); }));
}

TEST_F(Registry, UnregisteredClassesAndMissingServersFailCleanly) {
    // A non-null marker shows whether createObject touched the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(createObject("No.Such.Class", IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, reinterpret_cast<void*>(1)) << "untouched when the name is unknown";
    // A CLSID written out is looked up directly and nulls the out pointer even when it is not
    // registered, unlike an unknown ProgID.
    EXPECT_EQ(createObject("{00000000-0000-0000-0000-000000000009}", IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    ASSERT_TRUE(ClassRegistry::fromEnvironment().edit([&](RegistryFile& file) {
        file.setValue("Gone.Class\\CLSID", "", "{00000000-0000-0000-0000-000000000009}");
        file.setValue("CLSID\\{00000000-0000-0000-0000-000000000009}\\InprocServer32", "",
                      (dir / "gone.so").string());
    }));
    // The class is registered, but its library file does not exist, so both creating and
    // registering report CO_E_DLLNOTFOUND.
    EXPECT_EQ(createObject("Gone.Class", IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    EXPECT_EQ(registerServer(dir / "gone.so"), CO_E_DLLNOTFOUND);
}

TEST(Dispatch, ArgumentsAreCheckedByCountAndKind) {
    static constexpr ArgKind kArgs[] = {ArgKind::Text, ArgKind::LongOut};
    const DispatchMember member{4, u"PrntInv", kArgs};
    LONG out = 0;
    Bstr text(u"x");
    // args[0] is the LongOut argument, a by-reference I4, and args[1] is the text.
    VARIANT args[2]; // last argument first
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &out;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text.get();
    DISPPARAMS params{args, nullptr, 2, 0};
    std::uint32_t argError = 99;
    EXPECT_EQ(checkArguments(member, DISPATCH_METHOD, &params, &argError), S_OK);
    // The member is a method, so a property get is refused.
    EXPECT_EQ(checkArguments(member, DISPATCH_PROPERTYGET, &params, &argError), DISP_E_MEMBERNOTFOUND);
    params.cArgs = 1;
    EXPECT_EQ(checkArguments(member, DISPATCH_METHOD, &params, &argError), DISP_E_BADPARAMCOUNT);
    params.cArgs = 2;
    args[0].vt = VT_I4;
    EXPECT_EQ(checkArguments(member, DISPATCH_METHOD, &params, &argError), DISP_E_TYPEMISMATCH);
    // argError gives the rgvarg slot of the mismatched argument, 0 here.
    EXPECT_EQ(argError, 0u);
    args[0].vt = VT_BYREF | VT_I4;
    // A by-reference argument with a null pointer also counts as the wrong kind.
    args[0].plVal = nullptr;
    EXPECT_EQ(checkArguments(member, DISPATCH_METHOD, &params, &argError), DISP_E_TYPEMISMATCH);
    params.cNamedArgs = 1;
    EXPECT_EQ(checkArguments(member, DISPATCH_METHOD, &params, &argError), DISP_E_NONAMEDARGS);

    const DispatchMember members[] = {member};
    const char16_t* names[] = {u"prntinv"};
    DISPID id = 0;
    // Names match without regard to case; an unknown name sets the id to -1.
    EXPECT_EQ(idsOfNames(members, names, 1, &id), S_OK);
    EXPECT_EQ(id, 4);
    names[0] = u"Print";
    EXPECT_EQ(idsOfNames(members, names, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, -1);
}

} // namespace
