// The host's user interface as a control sees it: a control shows its message boxes and About box
// through the callbacks its host installs, and draws no window of its own.
#pragma once

#include "com/unknown.h"

namespace zv::com {

// Implemented by the host; the texts are zero-terminated UTF-16. The calls block until the user
// closed the box.
struct IHostUi {
    virtual void ShowMessageBox(const char16_t* text, const char16_t* caption) noexcept = 0;
    virtual void ShowAboutBox(const char16_t* text, const char16_t* caption) noexcept = 0;

protected:
    ~IHostUi() = default;
};

constexpr IID IID_IHostUiSite = guidLiteral("{6D1B3E60-2F4A-4C8E-9B57-0E4C1A9D7F21}");

// Implemented by a control; the host keeps ui alive as long as the control; null removes it.
struct IHostUiSite : IUnknown {
    virtual HRESULT SetHostUi(IHostUi* ui) noexcept = 0;

protected:
    ~IHostUiSite() = default;
};

} // namespace zv::com
