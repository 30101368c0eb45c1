#pragma once

namespace hestova {

// Registers every window of the depot program with the window opener.
void registerProgramWindows();

} // namespace hestova
