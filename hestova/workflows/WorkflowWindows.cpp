#include "WorkflowWindows.h"

#include "TfmLuRu.h"
#include "WindowOpener.h"

namespace hestova {

void registerWorkflowWindows() {
    registerWindow("TfmLuRu", [](QWidget* owner, int rightLevel) -> std::unique_ptr<QDialog> {
        return std::make_unique<workflows::TfmLuRu>(owner, rightLevel);
    });
}

} // namespace hestova
