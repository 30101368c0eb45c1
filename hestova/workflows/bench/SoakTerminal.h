// One terminal of a soak run, in a process of its own: logs in as its own clerk on its own terminal
// identity through the proxy and enters its share of the trucks in the inbound entry window, pressing
// again as the window's message asks. Each truck ends as one line of its report (SoakReport.h).
#pragma once

#include "SoakOptions.h"

namespace hestova::soak {

int runTerminal(const SoakOptions& options);

// Truck `truck`'s plate: what tells the trucks apart in the database.
QString plateOf(int truck);
QString clerkOf(int terminal);

} // namespace hestova::soak
