/*
 * Replaces the dialog service with a script for as long as the object lives. The test queues the
 * dialogs it expects, in order. Each dialog the code under test opens is logged in shown_ and then
 * matched against the front of the queue by take. A match supplies the scripted answer; a mismatch
 * or an empty queue fails the test and returns the cancel value for that kind. Steps still queued
 * at destruction fail the test as never shown.
 */
#include "forms/testing/scripted_dialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace zv::forms::testing {
namespace {

const char* kindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::Message:
        return "message box";
    case DialogKind::Input:
        return "input box";
    case DialogKind::OpenFile:
        return "open-file dialog";
    case DialogKind::SaveFile:
        return "save-file dialog";
    case DialogKind::Modal:
        return "modal window";
    case DialogKind::Color:
        return "colour dialog";
    }
    return "dialog";
}

} // namespace

ScriptedDialogs::ScriptedDialogs() : previous_(setDialogService(this)) {}

// The previous service is put back before the leftover steps are reported.
ScriptedDialogs::~ScriptedDialogs() {
    setDialogService(previous_);
    for (const Step& step : script_)
        ADD_FAILURE() << "expected " << kindName(step.kind) << " \"" << step.match.toStdString()
                      << "\" was never shown";
}

ScriptedDialogs& ScriptedDialogs::expectMessage(const QString& text, int answer,
                                                std::function<void()> whileShown) {
    // whileShown runs after the box is matched and before its answer is returned, so it acts while
    // the caller still waits on the box.
    script_.push_back({DialogKind::Message, text, answer, std::nullopt, {}, std::move(whileShown)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInput(std::optional<QString> answer) {
    // A nullopt answer acts as a cancelled input.
    script_.push_back({DialogKind::Input, {}, 0, std::move(answer), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectOpenFile(const QString& path) {
    script_.push_back({DialogKind::OpenFile, {}, 0, path, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectSaveFile(const QString& path) {
    script_.push_back({DialogKind::SaveFile, {}, 0, path, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectModal(const QString& objectName, std::function<int(QDialog&)> run) {
    script_.push_back({DialogKind::Modal, objectName, 0, std::nullopt, std::move(run)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectColor(std::optional<QColor> answer) {
    // The colour is kept as its name text. chooseColor turns it back into a QColor, and a nullopt
    // answer gives a cancelled choice.
    script_.push_back({DialogKind::Color, {}, 0, answer ? std::optional(answer->name()) : std::nullopt, {}});
    return *this;
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget*, const QColor& initial) {
    shown_.push_back({DialogKind::Color, {}, initial.name(), 0});
    // Colour steps have no match text, so any colour dialog fits a colour step.
    auto step = take(DialogKind::Color, {});
    if (!step || !step->text)
        return std::nullopt;
    return QColor(*step->text);
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(DialogKind kind, const QString& what) {
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": \"" << what.toStdString() << "\"";
        return std::nullopt;
    }
    Step step = script_.front();
    script_.pop_front(); // a mismatch uses the step up too, so one wrong box fails once
    // A step with an empty match text accepts any text of the right kind.
    if (step.kind != kind || (!step.match.isEmpty() && step.match != what)) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": \"" << what.toStdString() << "\"; expected "
                      << kindName(step.kind) << " \"" << step.match.toStdString() << "\"";
        return std::nullopt;
    }
    return step;
}

int ScriptedDialogs::messageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) {
    shown_.push_back({DialogKind::Message, caption, text, flags});
    auto step = take(DialogKind::Message, text);
    if (step && step->whileShown)
        step->whileShown();
    // A failed match answers IDCANCEL, as if the box had been dismissed.
    return step ? step->answer : IDCANCEL;
}

std::optional<QString> ScriptedDialogs::inputQuery(QWidget*, const QString& caption, const QString& prompt,
                                                   const QString&, bool) {
    shown_.push_back({DialogKind::Input, caption, prompt, 0});
    auto step = take(DialogKind::Input, prompt);
    return step ? step->text : std::nullopt;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString&,
                                      const QString& filter) {
    shown_.push_back({DialogKind::OpenFile, caption, filter, 0});
    auto step = take(DialogKind::OpenFile, caption);
    return step ? step->text.value_or(QString()) : QString();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& caption, const QString&, const QString& filter,
                                      const QString&) {
    shown_.push_back({DialogKind::SaveFile, caption, filter, 0});
    auto step = take(DialogKind::SaveFile, caption);
    return step ? step->text.value_or(QString()) : QString();
}

int ScriptedDialogs::runModal(QDialog& window) {
    shown_.push_back({DialogKind::Modal, window.windowTitle(), window.objectName(), 0});
    // Size and layout size are recorded before the window is shown, so a test can check the window
    // as it was built.
    shown_.back().size = window.size();
    shown_.back().layoutSize = window.minimumSizeHint();
    auto step = take(DialogKind::Modal, window.objectName());
    if (!step)
        return QDialog::Rejected;
    // The window is shown while the step's callback runs, so the callback can act on real widgets.
    // It is hidden again afterwards, whatever the callback returns.
    window.show();
    int result = step->run(window);
    window.hide();
    return result;
}

} // namespace zv::forms::testing
