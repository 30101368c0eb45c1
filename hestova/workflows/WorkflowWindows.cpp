/*
 * Registers a factory for each workflow window's class name with the window opener. Three
 * constructor shapes are used: entry windows take an owner and right level, list windows only an
 * owner, and working windows the opener, a voucher key and an openedFrom value. The remaining
 * windows go through registerOwnedWindow. Registration must run before any of these names can be
 * opened.
 */
#include "WorkflowWindows.h"

#include "ApprovalWindows.h"
#include "TfmLog_Print.h"
#include "TfmLuRu.h"
#include "TfmOther_LuRu.h"
#include "TfmOther_PZ2.h"
#include "TfmOther_RKKJ1.h"
#include "TfmOther_RKKJ2.h"
#include "TfmOther_RKZJ1.h"
#include "TfmOther_RKZJ2.h"
#include "TfmOut_LuRu.h"
#include "TfmOut_PZ2.h"
#include "TfmOut_RKKJ1.h"
#include "TfmOut_RKKJ2.h"
#include "TfmOut_RKZJ1.h"
#include "TfmOut_RKZJ2.h"
#include "TfmPZ2.h"
#include "TfmRKFP1.h"
#include "TfmRKFP2.h"
#include "TfmRKJS1.h"
#include "TfmRKJS2.h"
#include "TfmRKKJ1.h"
#include "TfmRKKJ2.h"
#include "TfmRKZJ1.h"
#include "TfmRKZJ2.h"
#include "WindowOpener.h"

namespace hestova {
namespace {

// Entry windows receive the caller's right level.
template <typename Window>
void registerEntry(const char* windowClass) {
    registerWindow(windowClass, [](QWidget* owner, int rightLevel) -> std::unique_ptr<QDialog> {
        return std::make_unique<Window>(owner, rightLevel);
    });
}

template <typename Window>
void registerList(const char* windowClass) {
    // The right level is accepted to fit the opener's signature and then dropped, because list
    // windows are constructed from the owner alone.
    registerWindow(windowClass, [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<Window>(owner);
    });
}

template <typename Window>
void registerWorking(const char* windowClass) {
    // Working windows are built for one voucher, given as a VoucherKey, together with the caller's
    // openedFrom value.
    registerWorkingWindow(
        windowClass,
        [](QWidget* opener, const VoucherKey& voucher, int openedFrom) -> std::unique_ptr<QDialog> {
            return std::make_unique<Window>(opener, voucher, openedFrom);
        });
}

} // namespace

// Each class name is registered once: the inbound windows first, then the outbound TfmOut_
// windows, then the external-purchase TfmOther_ windows, and last the PZ2 and Apply_Accept windows
// of all three flows.
void registerWorkflowWindows() {
    using namespace workflows;
    registerOwnedWindow<TfmLog_Print>("TfmLog_Print");
    registerEntry<TfmLuRu>("TfmLuRu");
    registerList<TfmRKZJ1>("TfmRKZJ1");
    registerWorking<TfmRKZJ2>("TfmRKZJ2");
    registerList<TfmRKKJ1>("TfmRKKJ1");
    registerWorking<TfmRKKJ2>("TfmRKKJ2");
    registerList<TfmRKJS1>("TfmRKJS1");
    registerWorking<TfmRKJS2>("TfmRKJS2");
    registerList<TfmRKFP1>("TfmRKFP1");
    registerWorking<TfmRKFP2>("TfmRKFP2");

    registerEntry<TfmOut_LuRu>("TfmOut_LuRu");
    registerList<TfmOut_RKKJ1>("TfmOut_RKKJ1");
    registerWorking<TfmOut_RKKJ2>("TfmOut_RKKJ2");
    registerList<TfmOut_RKZJ1>("TfmOut_RKZJ1");
    registerWorking<TfmOut_RKZJ2>("TfmOut_RKZJ2");

    registerEntry<TfmOther_LuRu>("TfmOther_LuRu");
    registerList<TfmOther_RKZJ1>("TfmOther_RKZJ1");
    registerWorking<TfmOther_RKZJ2>("TfmOther_RKZJ2");
    registerList<TfmOther_RKKJ1>("TfmOther_RKKJ1");
    registerWorking<TfmOther_RKKJ2>("TfmOther_RKKJ2");

    registerOwnedWindow<TfmPZ2>("TfmPZ2");
    registerOwnedWindow<TfmOut_PZ2>("TfmOut_PZ2");
    registerOwnedWindow<TfmOther_PZ2>("TfmOther_PZ2");
    registerOwnedWindow<TfmApply_Accept>("TfmApply_Accept");
    registerOwnedWindow<TfmOut_Apply_Accept>("TfmOut_Apply_Accept");
    registerOwnedWindow<TfmOther_Apply_Accept>("TfmOther_Apply_Accept");
}

} // namespace hestova
