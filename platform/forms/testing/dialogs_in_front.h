// Dialog services for tests that do not script every box.
#pragma once

#include "forms/dialogs.h"

#include <QString>
#include <optional>
#include <vector>

namespace zv::forms::testing {

// Put in front of the installed dialog service for its lifetime: passes every dialog on; a subclass
// looks at (or acts on) the message boxes first.
class DialogsInFront : public DialogService {
public:
    DialogsInFront() : next_(setDialogService(this)) {}
    ~DialogsInFront() override { setDialogService(next_); }
    DialogsInFront(const DialogsInFront&) = delete;
    DialogsInFront& operator=(const DialogsInFront&) = delete;

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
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
    std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) override {
        return next_->chooseColor(owner, initial);
    }

private:
    DialogService* next_;
};

// Answers every message box with OK (Yes where it asks) and keeps its text, for tests that run many
// saves and look only at what was told; any other dialog fails the test.
class RecordingDialogs final : public DialogService {
public:
    RecordingDialogs() : previous_(setDialogService(this)) {}
    ~RecordingDialogs() override { setDialogService(previous_); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    std::vector<QString> texts;

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value, bool password) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                         const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override;
    int runModal(QDialog& window) override;

private:
    DialogService* previous_;
};

} // namespace zv::forms::testing
