#include "WorkflowWindows.h"

#include "TfmLuRu.h"
#include "TfmRKJS1.h"
#include "TfmRKJS2.h"
#include "TfmRKKJ1.h"
#include "TfmRKKJ2.h"
#include "TfmRKZJ1.h"
#include "TfmRKZJ2.h"
#include "WindowOpener.h"

namespace hestova {
namespace {

template <typename Window>
void registerList(const char* windowClass) {
    registerWindow(windowClass, [](QWidget* owner, int) -> std::unique_ptr<QDialog> {
        return std::make_unique<Window>(owner);
    });
}

template <typename Window>
void registerWorking(const char* windowClass) {
    registerWorkingWindow(
        windowClass,
        [](QWidget* opener, const VoucherKey& voucher, int openedFrom) -> std::unique_ptr<QDialog> {
            return std::make_unique<Window>(opener, voucher, openedFrom);
        });
}

} // namespace

void registerWorkflowWindows() {
    registerWindow("TfmLuRu", [](QWidget* owner, int rightLevel) -> std::unique_ptr<QDialog> {
        return std::make_unique<workflows::TfmLuRu>(owner, rightLevel);
    });
    registerList<workflows::TfmRKZJ1>("TfmRKZJ1");
    registerWorking<workflows::TfmRKZJ2>("TfmRKZJ2");
    registerList<workflows::TfmRKKJ1>("TfmRKKJ1");
    registerWorking<workflows::TfmRKKJ2>("TfmRKKJ2");
    registerList<workflows::TfmRKJS1>("TfmRKJS1");
    registerWorking<workflows::TfmRKJS2>("TfmRKJS2");
}

} // namespace hestova
