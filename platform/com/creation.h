// Creating objects of registered classes: a ProgID names a CLSID, a CLSID names the in-process
// server library that makes its objects. Server libraries are loaded once and stay loaded.
#pragma once

#include "com/class_factory.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace zv::com {

// REGDB_E_CLASSNOTREG when the ProgID is not registered or names no valid CLSID.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
// Classes whose objects this process makes itself; they are found before the registry's servers.
using InProcessFactory = std::function<HRESULT(IUnknown* outer, const IID& iid, void** object)>;
void registerInProcessClass(const CLSID& clsid, InProcessFactory factory);
// Removes the class again (tests make a creation fail this way).
void unregisterInProcessClass(const CLSID& clsid);

// REGDB_E_CLASSNOTREG when the class has no server; CO_E_DLLNOTFOUND when its library cannot be
// loaded; CO_E_ERRORINDLL when it lacks DllGetClassObject.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object);
// By ProgID or by the CLSID in its registry form.
HRESULT createObject(std::string_view progIdOrClsid, const IID& iid, void** object);

// Loads a server library and calls its DllRegisterServer or DllUnregisterServer.
HRESULT registerServer(const std::filesystem::path& library);
HRESULT unregisterServer(const std::filesystem::path& library);

// The file of the loaded library that holds address (a server's own path for its registration).
std::filesystem::path modulePathOf(const void* address);

} // namespace zv::com
