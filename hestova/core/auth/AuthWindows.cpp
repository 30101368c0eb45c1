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
namespace {

template <typename Window>
void add(const char* windowClass) {
    registerWindow(windowClass, [](QWidget* owner, int) { return std::make_unique<Window>(owner); });
}

} // namespace

void registerAuthWindows() {
    add<TfmAuth_User>("TfmAuth_User");
    add<TfmAuth_Mod>("TfmAuth_Mod");
    add<TfmAuth_Actor>("TfmAuth_Actor");
    add<TfmAuth_User_Actor>("TfmAuth_User_Actor");
    add<TfmAuth_Mod_Con>("TfmAuth_Mod_Con");
    add<TfmAuth_Actor_Mod_Con>("TfmAuth_Actor_Mod_Con");
    add<TfmAuth_UpdPass>("TfmAuth_UpdPass");
}

} // namespace hestova
