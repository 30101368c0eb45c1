/*
 * Binds each user, role and rights window class name to a factory that builds it with its owner
 * alone, so openWindow can create it from the name an action carries.
 */
#include "AuthWindows.h"

#include "TfmAuth_Actor.h"
#include "TfmAuth_Actor_Mod_Con.h"
#include "TfmAuth_Mod.h"
#include "TfmAuth_Mod_Con.h"
#include "TfmAuth_UpdPass.h"
#include "TfmAuth_User.h"
#include "TfmAuth_User_Actor.h"
#include "WindowOpener.h"

namespace hestova {

// Each name must match the windowClass the actions use; registering a name again replaces its
// earlier factory, because QHash::insert overwrites.
void registerAuthWindows() {
    registerOwnedWindow<TfmAuth_User>("TfmAuth_User");
    registerOwnedWindow<TfmAuth_Mod>("TfmAuth_Mod");
    registerOwnedWindow<TfmAuth_Actor>("TfmAuth_Actor");
    registerOwnedWindow<TfmAuth_User_Actor>("TfmAuth_User_Actor");
    registerOwnedWindow<TfmAuth_Mod_Con>("TfmAuth_Mod_Con");
    registerOwnedWindow<TfmAuth_Actor_Mod_Con>("TfmAuth_Actor_Mod_Con");
    registerOwnedWindow<TfmAuth_UpdPass>("TfmAuth_UpdPass");
}

} // namespace hestova
