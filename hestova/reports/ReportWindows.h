#pragma once

namespace hestova {

// Registers the report windows with the window opener.
void registerReportWindows();

} // namespace hestova
