// The control as a host uses it: registered, created through the component layer, called by dispatch
// identifier, against the simulator on a thread of this process.
#include "client/TQuillary.h"
#include "com/class_registry.h"
#include "com/creation.h"
#include "control/QuillaryIds.h"
#include "ipc/testing/private_namespace.h"
#include "taxsim/SimulatorThread.h"
#include "xml/XmlDocument.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zv::com;
using namespace quillary;
namespace fs = std::filesystem;

namespace {

// The buyer name holds a character outside GBK, so the engine receives "?" in its place; the item
// makes the request printable.
const std::u16string kRequest =
    u"<InvInfo><Version>1.00000</Version><InvType>1</InvType><PayClient Name=\"张\u0E01三\"/>"
    u"<Item name=\"小麦\" num=\"2\" price=\"3\" cash=\"6\" taxItem=\"1\"/></InvInfo>";

// Keeps each box as a (caption, text) pair in the order shown, so tests can check both the order
// and the count of boxes.
class RecordedBoxes final : public IHostUi {
public:
    void ShowMessageBox(const char16_t* text, const char16_t* caption) noexcept override {
        boxes.emplace_back(caption, text);
    }
    void ShowAboutBox(const char16_t* text, const char16_t* caption) noexcept override {
        boxes.emplace_back(caption, text);
    }
    std::vector<std::pair<std::u16string, std::u16string>> boxes; // caption, text
};

class QuillaryControl : public ::testing::Test {
protected:
    // Each process gets its own directory holding the registry files and testprnt.xml.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quillarytest" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("ZV_COM_REGISTRY", (dir / "classes.reg").c_str(), 1);
        ::setenv("ZV_COM_SYSTEM_REGISTRY", (dir / "none.reg").c_str(), 1);
        ::setenv("QUILLARY_POLL_COUNT", "20", 1);
        ::setenv("QUILLARY_POLL_SLEEP_MS", "5", 1);
        ::setenv("QUILLARY_HOST_DIR", dir.c_str(), 1);
        // A failed ASSERT here aborts the test body, so every test starts with the control
        // registered.
        ASSERT_EQ(registerServer(QUILLARY_LIBRARY), S_OK);
    }
    // Removing the directory removes the registry file too, so no registration carries over to
    // another process's run.
    void TearDown() override { fs::remove_all(dir); }

    // The wrapper is given the recorder, so boxes land in ui instead of stderr.
    std::unique_ptr<TQuillary> create() {
        auto control = std::make_unique<TQuillary>();
        control->SetHostUi(&ui);
        return control;
    }
    // Writes UTF-8 bytes as testprnt.xml in the folder QUILLARY_HOST_DIR names.
    void writeTestFile(const std::string& utf8) const { std::ofstream(dir / "testprnt.xml") << utf8; }

    zv::testing::PrivateNamespace ns{"quillarytest"};
    fs::path dir;
    RecordedBoxes ui;
};

// Registers a second time on top of SetUp's registration, checks the values written, then
// unregisters. Creation must then throw REGDB_E_CLASSNOTREG, and a second unregistration must
// still succeed.
TEST_F(QuillaryControl, RegistersTwiceAndUnregistersCleanly) {
    ASSERT_EQ(registerServer(QUILLARY_LIBRARY), S_OK);
    const ClassRegistry registry = ClassRegistry::fromEnvironment();
    const std::string control = "CLSID\\{32E85E39-1802-43D2-99EF-2CF83E195F07}";
    EXPECT_EQ(registry.value("QUILLARY.QuillaryCtrl.1\\CLSID"), "{32E85E39-1802-43D2-99EF-2CF83E195F07}");
    EXPECT_EQ(registry.value(control), "Quillary Control");
    // Registration writes the library's resolved path, so the expected value is canonicalised too.
    EXPECT_EQ(registry.value(control + "\\InprocServer32"), fs::canonical(QUILLARY_LIBRARY).string());
    EXPECT_EQ(registry.value(control + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(registry.value(control + "\\ProgID"), "QUILLARY.QuillaryCtrl.1");
    EXPECT_EQ(registry.value(control + "\\MiscStatus\\1"), "131473");
    EXPECT_EQ(registry.value(control + "\\TypeLib"), "{5E15F3E3-E478-4963-BAC1-B905949B1635}");
    EXPECT_EQ(registry.value(control + "\\Version"), "1.0");
    EXPECT_TRUE(registry.keyExists(control + "\\Control"));
    EXPECT_FALSE(registry.keyExists(control + "\\Insertable"));
    EXPECT_EQ(registry.value("CLSID\\{94C76EE8-1BEC-4175-BC0D-1BFFAEFDE72B}"), "Quillary Property Page");
    EXPECT_EQ(registry.value("TypeLib\\{5E15F3E3-E478-4963-BAC1-B905949B1635}\\1.0"),
              "Quillary ActiveX Control module");
    EXPECT_EQ(registry.value("Interface\\{13B58D00-EDFD-4D1D-A825-C168B8C6FD8A}"), "_DQuillary");

    EXPECT_EQ(unregisterServer(QUILLARY_LIBRARY), S_OK);
    EXPECT_FALSE(registry.keyExists("QUILLARY.QuillaryCtrl.1"));
    EXPECT_FALSE(registry.keyExists(control));
    EXPECT_FALSE(registry.keyExists(control + "\\InprocServer32"));
    EXPECT_FALSE(registry.keyExists("TypeLib\\{5E15F3E3-E478-4963-BAC1-B905949B1635}\\1.0"));
    // The wrapper reports failed creation by throwing ComError.
    try {
        TQuillary unregistered;
        ADD_FAILURE() << "created without registration";
    } catch (const ComError& error) {
        EXPECT_EQ(error.code(), REGDB_E_CLASSNOTREG);
    }
    EXPECT_EQ(unregisterServer(QUILLARY_LIBRARY), S_OK) << "nothing left to remove";
}

// Both the ProgID and the braced class identifier create the control. The property page identifier
// is refused with CLASS_E_CLASSNOTAVAILABLE although it is registered.
TEST_F(QuillaryControl, IsCreatedByProgIdAndByClassIdentifierOnly) {
    for (const char* name : {"QUILLARY.QuillaryCtrl.1", "{32E85E39-1802-43D2-99EF-2CF83E195F07}"}) {
        ComPtr<IDispatch> control;
        EXPECT_EQ(createObject(name, IID_IDispatch, control.out()), S_OK) << name;
        EXPECT_TRUE(control) << name;
    }
    ComPtr<IUnknown> page;
    EXPECT_EQ(createObject("{94C76EE8-1BEC-4175-BC0D-1BFFAEFDE72B}", IID_IUnknown, page.out()),
              CLASS_E_CLASSNOTAVAILABLE);
    ComPtr<IUnknown> other;
    ComPtr<IDispatch> control;
    ASSERT_EQ(createObject(kProgId, IID_IDispatch, control.out()), S_OK);
    // The control answers for _DQuillary but not for IClassFactory.
    EXPECT_EQ(control.query(DIID__DQuillary, other), S_OK);
    EXPECT_EQ(control.query(IID_IClassFactory, other), E_NOINTERFACE);
}

// Text is a by-value BSTR; TextRef is a by-reference BSTR already holding the request; TextOut is
// a by-reference BSTR starting null; LongOut is a by-reference I4; Long is an I4 and Short an I2.
enum class Arg { Text, TextRef, TextOut, LongOut, Long, Short };

struct InvokeCase {
    DISPID member;
    std::vector<Arg> args;
    HRESULT result;
};

// Calls Invoke directly with hand-built arguments for each member. The host UI is set through
// IHostUiSite, so boxes are recorded rather than printed.
TEST_F(QuillaryControl, InvokeChecksEachMembersArguments) {
    taxsim::SimulatorThread simulator;
    ComPtr<IDispatch> control;
    ASSERT_EQ(createObject(kProgId, IID_IDispatch, control.out()), S_OK);
    ComPtr<IHostUiSite> site;
    ASSERT_EQ(control.query(IID_IHostUiSite, site), S_OK);
    site->SetHostUi(&ui);
    using enum Arg;
    // Each row gives the member, its arguments in call order and the HRESULT Invoke must return.
    // Short standing in for Long, and TextRef standing in for Text, must both be accepted.
    const InvokeCase cases[] = {
        {DISPID_GetCurInv, {TextOut, LongOut}, S_OK},
        {DISPID_GetCurInv, {TextOut}, DISP_E_BADPARAMCOUNT},
        {DISPID_GetCurInv, {LongOut, TextOut}, DISP_E_TYPEMISMATCH},
        {DISPID_GetPrntReturnData, {TextOut, LongOut}, S_OK},
        {DISPID_GetVersion, {TextOut, LongOut}, S_OK},
        {DISPID_PrntInv, {Text, LongOut}, S_OK},
        {DISPID_PrntInv, {TextRef, LongOut}, S_OK},
        {DISPID_PrntInv, {Long, LongOut}, DISP_E_TYPEMISMATCH},
        {DISPID_PrntInv, {Text, Long}, DISP_E_TYPEMISMATCH},
        {DISPID_TestPrnt, {Long}, S_OK},
        {DISPID_TestPrnt, {Short}, S_OK},
        {DISPID_TestPrnt, {Text}, DISP_E_TYPEMISMATCH},
        {DISPID_TestPrnt, {}, DISP_E_BADPARAMCOUNT},
        {DISPID_GetErrInf, {TextOut}, S_OK},
        {DISPID_GetErrInf, {Text}, DISP_E_TYPEMISMATCH},
        {DISPID_GetInterfaceState, {}, S_OK},
        {DISPID_GetInterfaceState, {Long}, DISP_E_BADPARAMCOUNT},
        {DISPID_PrntInv_GetInvInf, {Text, TextOut, TextOut}, S_OK},
        {DISPID_PrntInv_GetInvInf, {Text, TextOut, LongOut}, DISP_E_TYPEMISMATCH},
        {DISPID_TestPrntRe, {}, S_OK},
        {DISPID_PreviewInv, {Text}, S_OK},
        {DISPID_PreviewInv, {TextRef}, S_OK},
        {DISPID_PreviewInv, {TextOut, LongOut}, DISP_E_BADPARAMCOUNT},
        {DISPID_TestPreviewInv, {}, S_OK},
        {DISPID_QueryInv, {TextOut, LongOut}, S_OK},
        {DISPID_AboutBox, {}, S_OK},
        {13, {}, DISP_E_MEMBERNOTFOUND},
        {0, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const InvokeCase& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "member " << test.member << " with " << test.args.size() << " arguments");
        // A fresh request per case, so no case can see text left by an earlier one.
        const Bstr request(kRequest);
        std::vector<BSTR> texts(test.args.size(), nullptr);
        // Every slot starts as the request pointer. The check after Invoke proves that a
        // by-reference input text is read but never replaced.
        std::vector<BSTR> references(test.args.size(), request.get());
        std::vector<LONG> numbers(test.args.size(), 0);
        std::vector<VARIANT> variants(test.args.size());
        for (std::size_t i = 0; i < test.args.size(); ++i) {
            // Dispatch arguments are stored last-first, so call argument i goes into slot
            // size-1-i. For example, {Text, LongOut} puts LongOut in variants[0] and Text in
            // variants[1].
            VARIANT& v = variants[test.args.size() - 1 - i];
            switch (test.args[i]) {
            case Text:
                v.vt = VT_BSTR;
                v.bstrVal = request.get();
                break;
            case TextRef:
                v.vt = VT_BYREF | VT_BSTR;
                v.pbstrVal = &references[i];
                break;
            case TextOut:
                v.vt = VT_BYREF | VT_BSTR;
                v.pbstrVal = &texts[i];
                break;
            case LongOut:
                v.vt = VT_BYREF | VT_I4;
                v.plVal = &numbers[i];
                break;
            case Long:
                v.vt = VT_I4;
                v.lVal = 123;
                break;
            case Short:
                v.vt = VT_I2;
                v.iVal = 123;
                break;
            }
        }
        // No named arguments are passed.
        DISPPARAMS params{variants.data(), nullptr, static_cast<std::uint32_t>(variants.size()), 0};
        VARIANT result;
        EXPECT_EQ(control->Invoke(test.member, IID_IDispatch, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                  nullptr),
                  test.result);
        if (test.result == S_OK) {
            // AboutBox leaves the result empty; every other member returns VT_I4.
            EXPECT_EQ(result.vt, test.member == DISPID_AboutBox ? VT_EMPTY : VT_I4);
        }
        EXPECT_EQ(references, std::vector<BSTR>(test.args.size(), request.get()))
            << "by-reference text written";
        // Texts written by the control belong to the caller and are freed here; slots never
        // written stay null.
        for (BSTR text : texts)
            SysFreeString(text);
    }
}

// Runs every non-test method through the wrapper against the simulator, checking UTF-16 Chinese
// texts in both directions.
TEST_F(QuillaryControl, PrintsThroughTheWrapperWithChineseTexts) {
    taxsim::SimulatorThread simulator;
    auto control = create();
    TQuillary::LONG ret = -1;
    std::u16string text;
    EXPECT_EQ(control->GetCurInv(text, ret), 1);
    EXPECT_EQ(ret, 1);
    // Before any print, the simulator reports invoice number 00000001 as current.
    EXPECT_EQ(text, u"<InvInfo InvCode=\"3200174130\" InvNo=\"00000001\"/>\r\n");

    EXPECT_EQ(control->PrntInv(kRequest, ret), 0);
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(simulator.simulator().issued().size(), 1u);
    // The buyer name reached the engine in ANSI, with "?" for the character GBK lacks.
    EXPECT_EQ(simulator.simulator().issued()[0].buyer[0].second, CXmlDocument::ConvertUtf8ToAnsi("张?三"))
        << "a character GBK lacks becomes ?";
    EXPECT_EQ(control->GetPrntReturnData(text, ret), 1);
    EXPECT_NE(text.find(u"Opter=\"开票员\""), std::u16string::npos);

    std::u16string code = u"x", number = u"x";
    EXPECT_EQ(control->PrntInv_GetInvInf(kRequest, code, number), 0);
    // PrntInv above issued one invoice, so this second issue carries number 00000002.
    EXPECT_EQ(code + u" " + number, u"3200174130 00000002");
    // An empty request returns 265 and leaves both out-texts empty, replacing the values from the
    // previous call.
    EXPECT_EQ(control->PrntInv_GetInvInf(u"", code, number), 265);
    EXPECT_EQ(code + number, u"");

    EXPECT_EQ(control->PrntInv(u"", ret), 265);
    EXPECT_EQ(ret, 265);
    // GetErrInf itself returns 0 and gives the engine's text for the failed print.
    EXPECT_EQ(control->GetErrInf(text), 0);
    EXPECT_EQ(text, u"数据输入为空，检查输入");
    EXPECT_EQ(control->PreviewInv(kRequest), 0);
    EXPECT_EQ(control->GetVersion(text, ret), 1);
    EXPECT_EQ(text, u"1.0033");
    EXPECT_EQ(control->GetInterfaceState(), 1);
}

// Runs the test methods first without testprnt.xml, then with an invoice file, then with a query
// file.
TEST_F(QuillaryControl, TestMethodsReadTheFileBesideTheHostAndShowIt) {
    taxsim::SimulatorThread simulator;
    auto control = create();
    TQuillary::LONG ret = -1;
    std::u16string text = u"caller's text";

    // Without the file each test method sends empty text, which gives 265; the argument of
    // TestPrnt makes no difference.
    EXPECT_EQ(control->TestPrnt(0), 265);
    EXPECT_EQ(control->TestPrnt(123), 265);
    EXPECT_EQ(control->QueryInv(text, ret), 0);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(text, u"");
    // One box per call, each with empty text, because the missing file is still shown.
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0], (std::pair<std::u16string, std::u16string>(u"Quillary", u"")));

    writeTestFile(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InvInfo><InvType>1</InvType><PayClient Name=\"李四\"/>"
        "<Item name=\"玉米\" num=\"1\" price=\"2\" cash=\"2\"/></InvInfo>");
    ui.boxes.clear();
    // TestPrnt, TestPrntRe and TestPreviewInv each show the file. TestPrntRe also shows its result
    // after its file box, which makes four boxes with that result at index 2.
    EXPECT_EQ(control->TestPrnt(0), 0);
    EXPECT_EQ(control->TestPrntRe(), 0);
    EXPECT_EQ(control->TestPreviewInv(), 0);
    ASSERT_EQ(ui.boxes.size(), 4u);
    EXPECT_NE(ui.boxes[0].second.find(u"李四"), std::u16string::npos);
    // 00000002 because TestPrnt issued the first invoice of this simulator run.
    EXPECT_EQ(ui.boxes[2].second, u"发票代码 :　3200174130\n发票号 :    00000002");

    // QueryInv takes its request from the same file, here asking for the invoice TestPrntRe
    // issued.
    writeTestFile("<Q><QueryInv InvCode=\"3200174130\" InvNo=\"00000002\"/></Q>");
    EXPECT_EQ(control->QueryInv(text, ret), 1);
    EXPECT_EQ(ret, 1);
    // The query result carries the item of the invoice printed from the earlier test file.
    EXPECT_NE(text.find(u"<Item name=\"玉米\" num=\"1\""), std::u16string::npos)
        << std::string(text.begin(), text.end());

    // The about box also goes through the host UI, under its own caption.
    control->AboutBox();
    EXPECT_EQ(ui.boxes.back().first, u"About Quillary Control");
}

// Created on this thread, then called from another one. The other thread's call is refused, while
// the same call here succeeds, with no simulator needed.
TEST_F(QuillaryControl, ServesOnlyTheThreadThatCreatedIt) {
    ComPtr<IDispatch> control;
    ASSERT_EQ(createObject(kProgId, IID_IDispatch, control.out()), S_OK);
    HRESULT elsewhere = S_OK;
    std::thread([&] {
        DISPPARAMS none;
        elsewhere = control->Invoke(DISPID_GetInterfaceState, IID_IDispatch, 0, DISPATCH_METHOD, &none,
                                    nullptr, nullptr, nullptr);
    }).join();
    EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);
    DISPPARAMS none;
    EXPECT_EQ(control->Invoke(DISPID_GetInterfaceState, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr,
                              nullptr, nullptr),
              S_OK);
}

TEST_F(QuillaryControl, TheLibraryExportsOnlyItsFourEntryPointsAndUnloadsWhenUnused) {
    std::set<std::string> exported;
    // nm prints the library's defined dynamic symbols, one per line, with the name as the last
    // space-separated field.
    FILE* symbols = ::popen("nm -D --defined-only " QUILLARY_LIBRARY, "r");
    ASSERT_NE(symbols, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, symbols)) {
        std::string text(line);
        // Drops the trailing newline so the name compares equal to the expected strings.
        text.erase(text.find_last_not_of("\n") + 1);
        exported.insert(text.substr(text.rfind(' ') + 1));
    }
    ASSERT_EQ(::pclose(symbols), 0);
    EXPECT_EQ(exported, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                               "DllUnregisterServer"}));

    // RTLD_NOLOAD only returns a handle to an already loaded library and never loads it, so the
    // dlclose below just drops this handle.
    void* library = ::dlopen(QUILLARY_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "loaded by registration";
    const auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(library, "DllCanUnloadNow"));
    {
        ComPtr<IDispatch> control;
        ASSERT_EQ(createObject(kProgId, IID_IDispatch, control.out()), S_OK);
        // A live control keeps the module in use; once the ComPtr releases it at the end of the
        // block, unloading is allowed again.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
    ::dlclose(library);
}

} // namespace
