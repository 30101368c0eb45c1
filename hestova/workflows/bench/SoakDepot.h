// The depot side of a soak run: a private database server with the depot's data, the proxy that drops
// COMMITs, refuses new connections in spells and cuts the connections open, the terminals' processes, and at
// the end the figures: what the proxy did, what the clerks were told, and what the database holds per truck.
#pragma once

#include "SoakOptions.h"

#include <QString>

namespace hestova::soak {

// 0 when every truck is stored once and none told saved is missing.
int runDepot(const SoakOptions& options, const QString& program);

} // namespace hestova::soak
