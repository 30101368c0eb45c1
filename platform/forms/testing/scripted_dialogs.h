#pragma once

// The dialog service for tests: answers from a script, in order, and records everything shown.
// A box that the script does not expect, or a scripted answer left unused at the end, fails the test.
//
//   zv::forms::testing::ScriptedDialogs dialogs;   // installed for its lifetime
//   dialogs.expectMessage("确信要删除该条数据？", zv::forms::IDYES);
//   window.btnDel->click();
//   EXPECT_EQ(dialogs.shown()[0].caption, "警告");

#include "forms/dialogs.h"

#include <QSize>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zv::forms::testing {

enum class DialogKind { Message, Input, OpenFile, SaveFile, Modal, Color };

struct ShownDialog {
    DialogKind kind;
    QString caption; // message box caption, dialog caption, or the modal window's title
    QString text;    // message text, input prompt, file filter, or the modal window's objectName
    unsigned flags = 0;
    // A modal window's size, and the least size its layout needs, as it was handed over to be shown.
    QSize size = {};
    QSize layoutSize = {};
};

class ScriptedDialogs final : public DialogService {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // A message box with exactly this text, answered with `answer` (an ID* code); `whileShown` runs
    // as it is shown.
    ScriptedDialogs& expectMessage(const QString& text, int answer = IDOK,
                                   std::function<void()> whileShown = {});
    // An input box answered with the text, or cancelled with nullopt.
    ScriptedDialogs& expectInput(std::optional<QString> answer);
    // File dialogs answered with the path ("" cancels).
    ScriptedDialogs& expectOpenFile(const QString& path);
    ScriptedDialogs& expectSaveFile(const QString& path);
    // A modal run of the window with this objectName: `run` gets the shown window and returns its result.
    ScriptedDialogs& expectModal(const QString& objectName, std::function<int(QDialog&)> run);
    // A colour dialog answered with the colour, or cancelled with nullopt.
    ScriptedDialogs& expectColor(std::optional<QColor> answer);

    const std::vector<ShownDialog>& shown() const { return shown_; }
    std::size_t pending() const { return script_.size(); }

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value, bool password) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                         const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override;
    int runModal(QDialog& window) override;
    std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) override;

private:
    struct Step {
        DialogKind kind;
        QString match; // message text or window objectName; empty matches any
        int answer = 0;
        std::optional<QString> text;
        std::function<int(QDialog&)> run;
        std::function<void()> whileShown;
    };
    // The next step if it is of this kind and matches; records a failure otherwise.
    std::optional<Step> take(DialogKind kind, const QString& what);

    std::deque<Step> script_;
    std::vector<ShownDialog> shown_;
    DialogService* previous_;
};

} // namespace zv::forms::testing
