#pragma once

#include <QColor>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace zv::forms {

// Message box flags and answers with the values of the Windows API, as the windows pass and test them.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = MB_ICONERROR,
    MB_ICONSTOP = MB_ICONERROR,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = MB_ICONWARNING,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = MB_ICONINFORMATION,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    // No default button: Enter answers nothing, the user chooses.
    MB_NODEFAULT = 0x10000000,
};
enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7
};

// Every message box, input box, file dialog and modal run of the programs goes through the installed
// service: the Qt one by default, a scripted one in tests (forms/testing/scripted_dialogs.h).
class DialogService {
public:
    virtual ~DialogService() = default;
    // Returns one of the ID* answers.
    virtual int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) = 0;
    // The text entered, nullopt when cancelled.
    virtual std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                              const QString& value, bool password) = 0;
    // filter in the Windows form "EXCEL Files|*.xls|EXCEL 2007 Files|*.xlsx"; "" when cancelled.
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                                 const QString& filter, const QString& defaultSuffix) = 0;
    // Runs the window modally until it closes; returns its result code.
    virtual int runModal(QDialog& window) = 0;
    // The colour chosen starting from `initial`, nullopt when cancelled (services without a colour
    // dialog cancel).
    virtual std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) {
        (void)owner;
        (void)initial;
        return std::nullopt;
    }
};

DialogService& dialogs();
// Installs a service (nullptr: the Qt one); returns the one it replaces. Not owned.
DialogService* setDialogService(DialogService* service);

// Conveniences over dialogs().
int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags = MB_OK);
// A plain box captioned with the application's title and an OK button.
void showMessage(QWidget* owner, const QString& text);
// The standard error box for a failed handler: the text, the application's title, error icon.
void showErrorBox(QWidget* owner, const QString& text);
// The same box with what the user is told about the error (forms/error_text.h). A lost database
// connection is told once per outage: not again until a connection has been opened since, unless it
// ended a write (odbc::Error::endedWrite), which is always told.
void showErrorBox(QWidget* owner, const std::exception& error);
// The entered text, or `value` unchanged when cancelled.
QString inputBox(QWidget* owner, const QString& caption, const QString& prompt, const QString& value);

// Shows `window` modally in front of `owner` (its owner from then on), at least at its layout's size
// (sizeToLayout), and returns its result code. The caller keeps ownership and frees the window afterwards.
int showModal(QDialog& window, QWidget* owner);
// Gives a window that is not shown yet its layout's size before its native window is made: a window
// that did not size itself takes its size hint, one that did grows to its layout's minimum size. A box
// shown while the window shows (from its show event) can otherwise leave it at the size it was made at.
void sizeToLayout(QWidget& window);

// Runs an event handler; an exception ends the handler and shows the standard error box for it.
// Returns false when the handler failed.
template <typename Handler>
bool guard(QWidget* owner, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(owner, e);
        return false;
    }
}

// guard for a handler that opens a window: a lost connection is told even when this outage was told
// before, since no window then shows the user that his action came to nothing.
bool guardOpening(QWidget* owner, const std::function<void()>& handler);
// A window's show handler under guardOpening. A window cut off from the database as it opens has
// nothing to work on: it closes.
void guardWindowShow(QDialog& window, const std::function<void()>& handler);

// "EXCEL Files|*.xls|EXCEL 2007 Files|*.xlsx" -> "EXCEL Files (*.xls);;EXCEL 2007 Files (*.xlsx)".
QString qtFileFilter(const QString& windowsFilter);

} // namespace zv::forms
