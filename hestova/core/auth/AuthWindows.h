#pragma once

namespace hestova {

// Registers the users, roles and rights windows and the password change with the window opener.
void registerAuthWindows();

} // namespace hestova
