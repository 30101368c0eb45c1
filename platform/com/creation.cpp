/*
 * Resolves a class to its objects in up to two steps. First comes a process-wide map of in-process
 * factories keyed by the CLSID's registry text. After that comes the registry's InprocServer32
 * path, whose library is opened with dlopen and asked for a class factory through
 * DllGetClassObject. Library handles are cached per path under a mutex and never closed. The
 * registration entry points are reached the same way, by symbol name.
 */
#include "com/creation.h"

#include "com/class_registry.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <new>

namespace zv::com {
namespace {

// Handles of the loaded server libraries, by path; never unloaded, as objects may outlive a caller.
void* loadLibrary(const std::filesystem::path& path) {
    // The cache is keyed by the path exactly as given.
    static std::mutex mutex;
    static std::map<std::filesystem::path, void*> loaded;
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // RTLD_NOW resolves all symbols at load time, so a missing symbol fails here rather than at
    // the first call, and RTLD_LOCAL keeps one server's symbols from resolving another's. A failed
    // load is not cached, so it is tried again on the next call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        loaded.emplace(path, handle);
    return handle;
}

HRESULT callServerEntry(const std::filesystem::path& library, const char* entry) {
    void* handle = loadLibrary(library);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    // DllRegisterServer and DllUnregisterServer both take no arguments, so one function-pointer
    // type serves for either.
    const auto function = reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, entry));
    return function ? function() : CO_E_ERRORINDLL;
}

std::mutex inProcessMutex;
std::map<std::string, InProcessFactory>& inProcessClasses() {
    static std::map<std::string, InProcessFactory> classes;
    return classes;
}

// The factory is copied out while the lock is held and called after it is released, so a factory
// may itself register or unregister classes.
InProcessFactory inProcessFactory(const CLSID& clsid) {
    const std::lock_guard lock(inProcessMutex);
    const auto found = inProcessClasses().find(formatGuid(clsid));
    return found == inProcessClasses().end() ? InProcessFactory{} : found->second;
}

} // namespace

void registerInProcessClass(const CLSID& clsid, InProcessFactory factory) {
    const std::lock_guard lock(inProcessMutex);
    inProcessClasses()[formatGuid(clsid)] = std::move(factory);
}

void unregisterInProcessClass(const CLSID& clsid) {
    const std::lock_guard lock(inProcessMutex);
    inProcessClasses().erase(formatGuid(clsid));
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    // Reads the default value of the key "<ProgID>\CLSID", from the user file first and then from
    // the system file.
    const auto text = ClassRegistry::fromEnvironment().value(std::string(progId) + "\\CLSID");
    const auto parsed = text ? parseGuid(*text) : std::nullopt;
    if (!parsed)
        return REGDB_E_CLASSNOTREG;
    *clsid = *parsed;
    return S_OK;
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The key is "CLSID\{...}\InprocServer32" with the GUID in its upper-case registry form; an
    // empty default value counts as not registered.
    const auto library =
        ClassRegistry::fromEnvironment().value("CLSID\\" + formatGuid(clsid) + "\\InprocServer32");
    if (!library || library->empty())
        return REGDB_E_CLASSNOTREG;
    void* handle = loadLibrary(*library);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    const auto getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // A class registered in process is never looked up in the registry. Exceptions thrown by its
    // factory become E_OUTOFMEMORY or E_FAIL.
    if (const auto make = inProcessFactory(clsid)) {
        try {
            return make(outer, iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, factory.out()); FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT createObject(std::string_view progIdOrClsid, const IID& iid, void** object) {
    CLSID clsid;
    // Text in the 38-character braced GUID form is taken as a CLSID directly; any other text goes
    // through the ProgID lookup. The object is always created without an outer object.
    if (const auto parsed = parseGuid(progIdOrClsid))
        clsid = *parsed;
    else if (const HRESULT hr = CLSIDFromProgID(progIdOrClsid, &clsid); FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, nullptr, iid, object);
}

HRESULT registerServer(const std::filesystem::path& library) {
    // The path is made absolute against the current directory at the time of this call, before it
    // reaches the library cache.
    return callServerEntry(std::filesystem::absolute(library), "DllRegisterServer");
}

HRESULT unregisterServer(const std::filesystem::path& library) {
    return callServerEntry(std::filesystem::absolute(library), "DllUnregisterServer");
}

std::filesystem::path modulePathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    std::error_code error;
    // Resolves symbolic links and relative parts. When that fails, the name that dladdr reported
    // is returned as it is, and an address that lies in no loaded file gives an empty path.
    auto path = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path(info.dli_fname) : path;
}

} // namespace zv::com
