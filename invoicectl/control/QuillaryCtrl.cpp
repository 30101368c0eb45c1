/*
 * Implements the control object over one CInvoiceLink: reference counting, interface lookup and
 * dispatch over the fixed kMembers table. Invoke first checks the calling thread against the
 * creating apartment, finds the member, checks the arguments against its ArgKind list, and only
 * then lets Call run the matching link method. Call narrows UTF-16 input to ANSI, widens ANSI
 * output back, and writes out-arguments through DispatchArgs. The test methods read testprnt.xml
 * from the host program folder and show its text before using it. Boxes go to the IHostUi given by
 * SetHostUi, or to stderr when there is none, and a static count of live objects tells the module
 * whether it may unload.
 */
#include "control/QuillaryCtrl.h"

#include "control/AnsiText.h"
#include "control/QuillaryIds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace zv::com;
using namespace quillary;

namespace {

using enum ArgKind;
// Kinds are listed in call order, so DispatchArgs index 0 in Call is the first entry of each list;
// members given {} accept no arguments at all.
constexpr ArgKind kTextOutLongOut[] = {TextOut, LongOut};
constexpr ArgKind kTextLongOut[] = {Text, LongOut};
constexpr ArgKind kLong[] = {Long};
constexpr ArgKind kTextOut[] = {TextOut};
constexpr ArgKind kTextTextOutTextOut[] = {Text, TextOut, TextOut};
constexpr ArgKind kText[] = {Text};

// PreviewInv is BSTR* in the type library but only read: Text takes it by value or by reference.
constexpr DispatchMember kMembers[] = {
    {DISPID_GetCurInv, u"GetCurInv", kTextOutLongOut},
    {DISPID_GetPrntReturnData, u"GetPrntReturnData", kTextOutLongOut},
    {DISPID_GetVersion, u"GetVersion", kTextOutLongOut},
    {DISPID_PrntInv, u"PrntInv", kTextLongOut},
    {DISPID_TestPrnt, u"TestPrnt", kLong},
    {DISPID_GetErrInf, u"GetErrInf", kTextOut},
    {DISPID_GetInterfaceState, u"GetInterfaceState", {}},
    {DISPID_PrntInv_GetInvInf, u"PrntInv_GetInvInf", kTextTextOutTextOut},
    {DISPID_TestPrntRe, u"TestPrntRe", {}},
    {DISPID_PreviewInv, u"PreviewInv", kText},
    {DISPID_TestPreviewInv, u"TestPreviewInv", {}},
    {DISPID_QueryInv, u"QueryInv", kTextOutLongOut},
    {DISPID_AboutBox, u"AboutBox", {}},
};

constexpr char16_t kCaption[] = u"Quillary";
constexpr char16_t kAboutCaption[] = u"About Quillary Control";
constexpr char16_t kAboutText[] = u"Quillary Control, Version 1.0\nZenvaro grain depot systems";

// The folder of the host program ($QUILLARY_HOST_DIR where the program folder is not writable).
std::filesystem::path hostProgramFolder() {
    // A set but empty variable counts as unset and falls back to the executable's folder.
    if (const char* folder = std::getenv("QUILLARY_HOST_DIR"); folder && *folder)
        return folder;
    std::error_code error;
    // /proc/self/exe names the host executable, not this library. If reading the link fails, the
    // empty path's parent is empty, so testprnt.xml is then looked up relative to the current
    // directory.
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// Without a host the boxes go to the standard error stream.
void printBox(const char16_t* text, const char16_t* caption) {
    // Texts are narrowed to ANSI first, so a character GBK lacks prints as "?", then converted to
    // UTF-8 for the stream.
    std::fprintf(stderr, "%s: %s\n", CXmlDocument::ConvertAnsiToUtf8(toAnsi(caption)).c_str(),
                 CXmlDocument::ConvertAnsiToUtf8(toAnsi(text)).c_str());
}

} // namespace

// Incremented by each constructor and decremented by the destructor; DllCanUnloadNow reads it
// through ObjectCount.
std::atomic<int> CQuillaryCtrl::s_objects{0};

// Link settings come from the environment once, at construction, so variables set later do not
// affect an existing control.
CQuillaryCtrl::CQuillaryCtrl() : m_link(invoice::LinkSettings::fromEnvironment()) {
    ++s_objects;
}

CQuillaryCtrl::~CQuillaryCtrl() {
    --s_objects;
}

// IUnknown, IDispatch and _DQuillary all get the same IDispatch pointer, so identity comparisons
// through IUnknown hold. Each success adds one reference that the caller must release.
HRESULT CQuillaryCtrl::QueryInterface(const IID& iid, void** object) noexcept {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__DQuillary)
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IHostUiSite)
        *object = static_cast<IHostUiSite*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CQuillaryCtrl::AddRef() noexcept {
    return ++m_references;
}

// The count is read into a local before the delete, so nothing touches members afterwards; the
// destructor is private, so Release is the only way the object is freed.
ULONG CQuillaryCtrl::Release() noexcept {
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CQuillaryCtrl::GetTypeInfoCount(std::uint32_t* count) noexcept {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CQuillaryCtrl::GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) noexcept {
    if (info)
        *info = nullptr;
    return E_NOTIMPL; // no type information objects; callers bind by name or dispatch identifier
}

HRESULT CQuillaryCtrl::GetIDsOfNames(const IID&, const char16_t* const* names, std::uint32_t count, LCID,
                                     DISPID* ids) noexcept {
    // A call from any thread but the creating one fails here with the check's code
    // (RPC_E_WRONG_THREAD in the tests) before the member table is consulted.
    if (const HRESULT hr = m_apartment.check(); FAILED(hr))
        return hr;
    return idsOfNames(kMembers, names, count, ids);
}

HRESULT CQuillaryCtrl::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO*, std::uint32_t* argError) noexcept {
    if (const HRESULT hr = m_apartment.check(); FAILED(hr))
        return hr;
    // Identifiers absent from kMembers, such as 13 or 0, return DISP_E_MEMBERNOTFOUND.
    const DispatchMember* method = findMember(kMembers, member);
    if (!method)
        return DISP_E_MEMBERNOTFOUND;
    // Used in place of a null params pointer, both for the argument check and for the arguments
    // Call reads.
    DISPPARAMS none;
    // A wrong count or type (DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH) is returned before the
    // engine is called, so a rejected call has no effect.
    if (const HRESULT hr = checkArguments(*method, flags, params ? params : &none, argError); FAILED(hr))
        return hr;
    // Call and the result writing run inside callWithoutThrowing, and its HRESULT is what Invoke
    // returns.
    return callWithoutThrowing([&] {
        const LONG value = Call(member, DispatchArgs(params ? *params : none));
        if (result) {
            // AboutBox leaves the result VT_EMPTY; every other member returns Call's value as
            // VT_I4.
            VariantClear(result);
            if (member != DISPID_AboutBox) {
                result->vt = VT_I4;
                result->lVal = value;
            }
        }
        return S_OK;
    });
}

// The pointer is kept without a reference, so the host UI must stay alive for as long as the
// control may show a box; passing null sends boxes back to stderr.
HRESULT CQuillaryCtrl::SetHostUi(IHostUi* ui) noexcept {
    if (const HRESULT hr = m_apartment.check(); FAILED(hr))
        return hr;
    m_ui = ui;
    return S_OK;
}

LONG CQuillaryCtrl::Call(DISPID member, const DispatchArgs& args) {
    std::string text;
    switch (member) {
    case DISPID_GetCurInv:
    case DISPID_GetPrntReturnData:
    case DISPID_GetVersion: {
        // All three write the engine's text to argument 0 and its return code both to the LONG
        // out-argument 1 and to the result. For example, GetCurInv returns 1 together with the
        // current invoice's XML.
        const int ret = member == DISPID_GetCurInv           ? m_link.GetCurInv(text)
                        : member == DISPID_GetPrntReturnData ? m_link.GetPrntReturnData(text)
                                                             : m_link.GetVersion(text);
        args.setText(0, fromAnsi(text));
        args.setLong(1, ret);
        return ret;
    }
    case DISPID_PrntInv: {
        // Narrowing replaces characters GBK lacks, so the test's buyer name reaches the engine
        // with "?" in place of its second character.
        const int ret = m_link.PrntInv(toAnsi(args.inText(0)));
        args.setLong(1, ret);
        return ret;
    }
    case DISPID_TestPrnt:
        // The LONG argument is checked by Invoke but never read; the test file's text is printed,
        // after LoadTestFile has shown it.
        return m_link.PrntInv(LoadTestFile());
    case DISPID_GetErrInf:
        m_link.GetErrInf(text);
        args.setText(0, fromAnsi(text));
        // The result is always 0; the useful output is the link's text for its last failure.
        return 0;
    case DISPID_GetInterfaceState:
        return m_link.GetInterfaceState();
    case DISPID_PrntInv_GetInvInf:
    case DISPID_TestPrntRe: {
        // TestPrntRe runs the same engine call on the test file, but shows code and number in a
        // box instead of writing out-arguments. That box comes after the file box LoadTestFile
        // shows.
        const bool test = member == DISPID_TestPrntRe;
        std::string code, number;
        const int ret =
            m_link.PrntInv_GetInvInf(test ? LoadTestFile() : toAnsi(args.inText(0)), code, number);
        if (test) {
            // The labels are converted from UTF-8 to ANSI so that the whole message, together with
            // the engine's ANSI code and number, is ANSI before ShowMessage widens it.
            ShowMessage(CXmlDocument::ConvertUtf8ToAnsi("发票代码 :　") + code +
                        CXmlDocument::ConvertUtf8ToAnsi("\n发票号 :    ") + number);
        } else {
            args.setText(1, fromAnsi(code));
            args.setText(2, fromAnsi(number));
        }
        return ret;
    }
    case DISPID_PreviewInv:
        return m_link.PreviewInv(toAnsi(args.inText(0)));
    case DISPID_TestPreviewInv:
        return m_link.PreviewInv(LoadTestFile());
    case DISPID_QueryInv: {
        // RunQuery returning 0 means the invoice was found. Otherwise text stays empty and is
        // still written back, so the caller's text is cleared and both the out-argument and the
        // result are 0.
        const bool found = m_link.RunQuery(LoadTestFile()) == 0;
        if (found)
            m_link.BuildQueryReturnInfo(text);
        args.setText(0, fromAnsi(text));
        args.setLong(1, found ? 1 : 0);
        return found ? 1 : 0;
    }
    case DISPID_AboutBox:
        if (m_ui)
            m_ui->ShowAboutBox(kAboutText, kAboutCaption);
        else
            printBox(kAboutText, kAboutCaption);
        return 0;
    }
    // Invoke only passes identifiers found in kMembers, each of which has a case above.
    return 0;
}

// The load result is not checked: a missing file gives empty text, which is still shown and passed
// on. With an empty text the engine returns 265 in the tests.
std::string CQuillaryCtrl::LoadTestFile() {
    CXmlDocument test;
    test.LoadFromFile((hostProgramFolder() / "testprnt.xml").c_str());
    std::string text = test.GetDocumentText();
    // Each test method therefore shows one box with the file's text before its engine call.
    ShowMessage(text);
    return text;
}

// Widens the ANSI text and shows it under the caption kCaption, through the host UI when one was
// set.
void CQuillaryCtrl::ShowMessage(const std::string& ansiText) {
    const std::u16string text = fromAnsi(ansiText);
    if (m_ui)
        m_ui->ShowMessageBox(text.c_str(), kCaption);
    else
        printBox(text.c_str(), kCaption);
}
