#pragma once

#include "RibbonActions.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariantHash>
#include <functional>
#include <memory>

namespace hestova {

// Creates a window of one class with its owner and the right level on its module
// (TfmMain::WindowRightLevel; 0 when the action names no module).
using WindowFactory = std::function<std::unique_ptr<QDialog>(QWidget* owner, int rightLevel)>;

// Windows register their class name ("TfmLuRu") once; the ribbon opens them through openWindow.
void registerWindow(const QString& windowClass, WindowFactory factory);
bool isWindowRegistered(const QString& windowClass);
// Registers a window class that is created with its owner alone (it asks for its right level itself).
template <typename Window>
void registerOwnedWindow(const QString& windowClass) {
    registerWindow(windowClass, [](QWidget* owner, int) { return std::make_unique<Window>(owner); });
}

// The opening pattern of every ribbon action: create with the main window as owner (and the right
// level for windows that take one), apply the skin unless the action says no skin, show modally,
// free when it closes (also after an error). A window the action marks global is its class's
// global instance (see globalInstance) while it is shown. A class missing from the program is
// reported plainly.
void openWindow(const RibbonAction& action, QWidget* owner);
// The same pattern for an action whose window is not a registered class (the report designer).
void openWindow(const RibbonAction& action, QWidget* owner, const WindowFactory& factory);

// The voucher a working window works on.
struct VoucherKey {
    QString branch;
    qint64 number = 0;
};

// Who opened a working window (its OpenedFrom).
enum OpenedFrom : int {
    OpenedFromEntry = 1, // the entry window, on the voucher just stored
    OpenedFromList = 2,  // the step's list window, on the chosen row
};

// Creates a working window owned by its opener on one voucher.
using WorkingWindowFactory =
    std::function<std::unique_ptr<QDialog>(QWidget* opener, const VoucherKey& voucher, int openedFrom)>;

void registerWorkingWindow(const QString& windowClass, WorkingWindowFactory factory);
bool isWorkingWindowRegistered(const QString& windowClass);

// A working window's class and caption.
struct WorkingWindow {
    const char* windowClass; // TfmRKZJ2
    const char* caption;     // 入库重检
};

// Creates the working window on the voucher, shows it modally in front of the opener and frees it.
// Returns its result code; a class missing from the program is reported plainly (Rejected).
int openWorkingWindow(const WorkingWindow& window, QWidget* opener, const VoucherKey& voucher,
                      int openedFrom);

// The global instance "fm" + class name without its T ("fmRKZJ1") of a window opened as global, while
// it is shown; null otherwise.
QDialog* globalInstance(const QString& instanceName);

// A global instance by name with its class, as the windows refer to each other: null while no such
// window is shown, and null again as soon as it goes.
template <typename Window>
class GlobalWindow {
public:
    explicit GlobalWindow(const char* instanceName) : name_(QString::fromUtf8(instanceName)) {}
    Window* get() const { return qobject_cast<Window*>(globalInstance(name_)); }
    Window* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    QString name_;
};

// Opens a window of a registered class from another window: owned by `owner`, with the given Qt
// properties set (the class declares them, e.g. VoucherNo and Branch), modally, freed when it closes.
// A class missing from the program is reported under `caption`.
void openWindowClass(const QString& windowClass, const QString& caption, QWidget* owner,
                     const QVariantHash& properties = {});

} // namespace hestova
