#pragma once

#include <QHash>
#include <QObject>
#include <chrono>

class QApplication;

namespace zv::forms::testing {

// A standard box (message, input, file or colour) that no test answers would wait for ever offscreen.
// Installed on the application, the watch fails the running test with the text of a box still open
// `limit` after it was shown, and closes it, so that the run names it instead of timing out.
class ForgottenBoxWatch final : public QObject {
public:
    explicit ForgottenBoxWatch(std::chrono::milliseconds limit, QObject* parent = nullptr)
        : QObject(parent), limit_(limit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::chrono::milliseconds limit_;
    QHash<QObject*, int> showings_; // a box shown again is timed from its last showing
};

// Installs the watch once, with one minute stretched by the sanitizer builds' time scale.
void watchForForgottenBoxes(QApplication& application);

} // namespace zv::forms::testing
