// The registry entries of the control: its class, ProgID, type library, dispatch interfaces and
// property page.
#pragma once

#include "com/hresult.h"

#include <filesystem>

namespace quillary {

// SELFREG_E_TYPELIB or SELFREG_E_CLASS when the entries cannot be written; writing them again
// succeeds.
zv::com::HRESULT registerControl(const std::filesystem::path& module);
zv::com::HRESULT unregisterControl();

} // namespace quillary
