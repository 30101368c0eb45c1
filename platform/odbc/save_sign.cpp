/*
 * Keeps the two sign callbacks and a per-thread count of live shown SaveSign objects, so only a
 * thread's outermost sign calls them.
 */
#include "odbc/save_sign.h"

namespace zv::odbc {
namespace {

std::function<void()> shownSign;
std::function<void()> goneSign;
thread_local int signsUp = 0;

} // namespace

void setSaveSign(std::function<void()> shown, std::function<void()> gone) {
    shownSign = std::move(shown);
    goneSign = std::move(gone);
}

SaveSign::SaveSign(bool show) : shown_(show) {
    // The count rises even with no callback set, so the destructor's decrement stays balanced.
    if (shown_ && signsUp++ == 0 && shownSign)
        shownSign();
}

SaveSign::~SaveSign() {
    if (shown_ && --signsUp == 0 && goneSign)
        goneSign();
}

} // namespace zv::odbc
