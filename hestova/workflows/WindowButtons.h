#pragma once

#include <QPushButton>

namespace hestova::workflows {

// A button of a workflow window: named as its component, never taking Enter as the default button.
inline QPushButton* makeButton(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace hestova::workflows
