// A dialog service in front of the scripted one that acts while a box is open.
#pragma once

#include "forms/dialogs.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace hestova::testing {

// Runs `atBox` when a message box beginning with `text` comes up, before the script answers it.
class WhileTheBoxIsOpen final : public zv::forms::DialogService {
public:
    WhileTheBoxIsOpen(QString text, std::function<void()> atBox)
        : text_(std::move(text)), atBox_(std::move(atBox)), next_(zv::forms::setDialogService(this)) {}
    ~WhileTheBoxIsOpen() override { zv::forms::setDialogService(next_); }

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
        if (text.startsWith(text_) && atBox_)
            std::exchange(atBox_, nullptr)();
        return next_->messageBox(owner, text, caption, flags);
    }
    std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value, bool password) override {
        return next_->inputQuery(owner, caption, prompt, value, password);
    }
    QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                         const QString& filter) override {
        return next_->openFileName(owner, caption, directory, filter);
    }
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override {
        return next_->saveFileName(owner, caption, fileName, filter, defaultSuffix);
    }
    int runModal(QDialog& window) override { return next_->runModal(window); }

private:
    QString text_;
    std::function<void()> atBox_;
    zv::forms::DialogService* next_;
};

} // namespace hestova::testing
