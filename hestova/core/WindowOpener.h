#pragma once

#include "RibbonActions.h"

#include <QDialog>
#include <QString>
#include <QVariantHash>
#include <functional>
#include <memory>

namespace hestova {

// Creates a window of one class with its owner and the user's right level on its module (0 when
// the action names no module).
using WindowFactory = std::function<std::unique_ptr<QDialog>(QWidget* owner, int rightLevel)>;

// Windows register their class name ("TfmLuRu") once; the ribbon opens them through openWindow.
void registerWindow(const QString& windowClass, WindowFactory factory);
bool isWindowRegistered(const QString& windowClass);

// The opening pattern of every ribbon action: create with the main window as owner (and the right
// level for windows that take one), show modally, free when it closes. A window that is not
// available yet is reported plainly.
void openWindow(const RibbonAction& action, QWidget* owner);

// Opens a window of a registered class from another window: owned by `owner`, with the given Qt
// properties set (the class declares them, e.g. VoucherNo and Branch), modally, freed when it closes.
// A class that is not available yet is reported under `caption`.
void openWindowClass(const QString& windowClass, const QString& caption, QWidget* owner,
                     const QVariantHash& properties = {});

} // namespace hestova
