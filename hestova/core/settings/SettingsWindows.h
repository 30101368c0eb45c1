#pragma once

namespace hestova {

// Registers the system parameters editor with the window opener.
void registerSettingsWindows();

} // namespace hestova
