// The clerk at a soak terminal: reads every box the window shows, answers it with its default button
// (the safe answer), and closes any window shown modally.
#pragma once

#include "forms/dialogs.h"

#include <QStringList>

namespace hestova::soak {

class SoakClerk final : public zv::forms::DialogService {
public:
    SoakClerk() : previous_(zv::forms::setDialogService(this)) {}
    ~SoakClerk() override { zv::forms::setDialogService(previous_); }
    SoakClerk(const SoakClerk&) = delete;
    SoakClerk& operator=(const SoakClerk&) = delete;

    // What was shown since the last call, boxes by their text, modal windows as "[window name]".
    QStringList takeShown();

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value, bool password) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                         const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override;
    int runModal(QDialog& window) override;

private:
    QStringList shown_;
    zv::forms::DialogService* previous_;
};

} // namespace hestova::soak
