#pragma once

namespace hestova {

// Registers the windows of the program core with the ribbon's window opener: the scale settings
// TfmComSet and the About box TfmVersion.
void registerCoreWindows();

} // namespace hestova
