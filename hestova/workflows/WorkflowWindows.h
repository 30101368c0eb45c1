#pragma once

namespace hestova {

// Registers the windows of the weighing workflows with the window opener.
void registerWorkflowWindows();

} // namespace hestova
