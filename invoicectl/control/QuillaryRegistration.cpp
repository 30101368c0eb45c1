/*
 * Writes and removes the control's registry entries through ClassRegistry, in two separate edits.
 * The first covers the type library and both dispatch interfaces, the second covers the ProgID,
 * the control class and the property page class. Each edit reports failure with its own SELFREG
 * code, and the class edit runs only after the type library edit succeeded. Values are set rather
 * than added, so registering again succeeds, and unregistering removes the same two groups in the
 * same order.
 */
#include "control/QuillaryRegistration.h"

#include "com/class_registry.h"
#include "control/QuillaryIds.h"

using namespace zv::com;

namespace quillary {
namespace {

constexpr const char* kTypeName = "Quillary Control";
constexpr const char* kPageTypeName = "Quillary Property Page";
constexpr const char* kLibraryText = "Quillary ActiveX Control module";
constexpr const char* kMiscStatus = "131473"; // 0x20191: activate when visible, set client site first,
                                              // inside-out, can't link inside, recompose on resize
constexpr GUID kDispatchProxy = guidLiteral("{00020420-0000-0000-C000-000000000046}");

// For example, classKey(CLSID_Quillary) gives "CLSID\{32E85E39-1802-43D2-99EF-2CF83E195F07}", the
// key the tests read.
std::string classKey(const CLSID& clsid) {
    return "CLSID\\" + formatGuid(clsid);
}

void writeTypeLibrary(RegistryFile& file, const std::filesystem::path& module) {
    // The "0" subkey is the locale-neutral entry, and "linux64" under it holds the module path for
    // this platform.
    const std::string library = "TypeLib\\" + formatGuid(LIBID_QUILLARYLib) + "\\1.0";
    file.setValue(library, "", kLibraryText);
    file.setValue(library + "\\0\\linux64", "", module.string());
    file.setValue(library + "\\FLAGS", "", "2"); // a control
    file.setValue(library + "\\HELPDIR", "", module.parent_path().string());
    // Both interfaces point to kDispatchProxy as their proxy class and back to the same type
    // library, version 1.0.
    for (const auto& [iid, name] :
         {std::pair{DIID__DQuillary, "_DQuillary"}, {DIID__DQuillaryEvents, "_DQuillaryEvents"}}) {
        const std::string key = "Interface\\" + formatGuid(iid);
        file.setValue(key, "", name);
        file.setValue(key + "\\ProxyStubClsid32", "", formatGuid(kDispatchProxy));
        file.setValue(key + "\\TypeLib", "", formatGuid(LIBID_QUILLARYLib));
        file.setValue(key + "\\TypeLib", "Version", "1.0");
    }
}

void writeClasses(RegistryFile& file, const std::filesystem::path& module) {
    // The ProgID key and its CLSID subkey let creation by ProgID resolve to CLSID_Quillary.
    file.setValue(kProgId, "", kTypeName);
    file.setValue(std::string(kProgId) + "\\CLSID", "", formatGuid(CLSID_Quillary));

    const std::string control = classKey(CLSID_Quillary);
    file.setValue(control, "", kTypeName);
    file.setValue(control + "\\InprocServer32", "", module.string());
    // Apartment matches the control's rule of serving only its creating thread.
    file.setValue(control + "\\InprocServer32", "ThreadingModel", "Apartment");
    file.setValue(control + "\\ProgID", "", kProgId);
    // The Control key is created empty. Insertable is deleted, so no earlier entry remains, and
    // the tests expect it absent.
    file.createKey(control + "\\Control");
    file.deleteTree(control + "\\Insertable");
    // The module path, then the resource number of the toolbox bitmap.
    file.setValue(control + "\\ToolboxBitmap32", "", module.string() + ", 1");
    // The default value is "0", while the flags themselves are stored under subkey 1.
    file.setValue(control + "\\MiscStatus", "", "0");
    file.setValue(control + "\\MiscStatus\\1", "", kMiscStatus);
    file.setValue(control + "\\TypeLib", "", formatGuid(LIBID_QUILLARYLib));
    file.setValue(control + "\\Version", "", "1.0");

    const std::string page = classKey(CLSID_QuillaryPropPage);
    file.setValue(page, "", kPageTypeName);
    file.setValue(page + "\\InprocServer32", "", module.string());
    file.setValue(page + "\\InprocServer32", "ThreadingModel", "Apartment");
}

} // namespace

HRESULT registerControl(const std::filesystem::path& module) {
    const ClassRegistry registry = ClassRegistry::fromEnvironment();
    // An empty module path is reported as a type library failure without editing anything. A class
    // failure after this point leaves the type library entries written.
    if (module.empty() || !registry.edit([&](RegistryFile& file) { writeTypeLibrary(file, module); }))
        return SELFREG_E_TYPELIB;
    if (!registry.edit([&](RegistryFile& file) { writeClasses(file, module); }))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT unregisterControl() {
    const ClassRegistry registry = ClassRegistry::fromEnvironment();
    const bool library = registry.edit([](RegistryFile& file) {
        // The version key goes first, then the library key above it. Keys already absent do not
        // make the edit fail, so unregistering twice still returns S_OK.
        file.deleteTree("TypeLib\\" + formatGuid(LIBID_QUILLARYLib) + "\\1.0");
        file.deleteTree("TypeLib\\" + formatGuid(LIBID_QUILLARYLib));
        file.deleteTree("Interface\\" + formatGuid(DIID__DQuillary));
        file.deleteTree("Interface\\" + formatGuid(DIID__DQuillaryEvents));
    });
    if (!library)
        return SELFREG_E_TYPELIB;
    const bool classes = registry.edit([](RegistryFile& file) {
        file.deleteTree(classKey(CLSID_Quillary));
        // The ProgID key is removed together with both class keys in one edit.
        file.deleteTree(kProgId);
        file.deleteTree(classKey(CLSID_QuillaryPropPage));
    });
    return classes ? S_OK : SELFREG_E_CLASS;
}

} // namespace quillary
