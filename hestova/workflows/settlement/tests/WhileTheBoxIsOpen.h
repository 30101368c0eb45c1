// A dialog service in front of the scripted one that acts while a box is open.
#pragma once

#include "forms/testing/dialogs_in_front.h"

#include <QString>
#include <functional>
#include <utility>

namespace hestova::testing {

// Runs `atBox` when a message box beginning with `text` comes up, before the script answers it.
class WhileTheBoxIsOpen final : public zv::forms::testing::DialogsInFront {
public:
    WhileTheBoxIsOpen(QString text, std::function<void()> atBox)
        : text_(std::move(text)), atBox_(std::move(atBox)) {}

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
        if (text.startsWith(text_) && atBox_)
            std::exchange(atBox_, nullptr)();
        return DialogsInFront::messageBox(owner, text, caption, flags);
    }

private:
    QString text_;
    std::function<void()> atBox_;
};

} // namespace hestova::testing
