#pragma once

namespace hestova {

// Registers the three voucher browsers with the window opener.
void registerBrowserWindows();

} // namespace hestova
