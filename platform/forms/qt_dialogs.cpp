// The dialog service on real Qt dialogs.
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/connection.h"
#include "odbc/error.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <optional>
#include <vector>

namespace zv::forms {
namespace {

// The file dialog's columns in the forms of the program's locale (Chinese): Qt's file list gives
// sizes and dates in the system's locale and names folders "Folder".
class FileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of a QFileSystemModel source is replaced; other roles and sources pass
    // through unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        switch (index.column()) {
        case 1:
            // Column 1 is the size: blank for folders, and for files formatted by the default
            // QLocale.
            return files->isDir(file) ? QString() : QLocale().formattedDataSize(files->size(file));
        case 2:
            // Column 2 is the type: folders get a fixed name, and files keep the model's text.
            if (files->isDir(file))
                return QStringLiteral("文件夹");
            break;
        case 3:
            // Column 3 is the modification time in the default locale's short format.
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString chosenFile(QFileDialog& dialog) {
    // A proxy model applies only to Qt's own dialog, not to the native one, so the native dialog
    // is turned off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileColumns(&dialog));
    // A cancelled dialog or one without a selection gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

struct Button {
    int id;
    const char* text;
    QMessageBox::ButtonRole role;
};

// The low four bits choose the button set: MB_YESNO gives yes and no, and any value not listed
// gives a lone OK.
std::vector<Button> buttonsFor(unsigned flags) {
    const Button ok{IDOK, "确定", QMessageBox::AcceptRole}, cancel{IDCANCEL, "取消", QMessageBox::RejectRole},
        yes{IDYES, "是", QMessageBox::YesRole}, no{IDNO, "否", QMessageBox::NoRole},
        abort{IDABORT, "中止", QMessageBox::RejectRole}, retry{IDRETRY, "重试", QMessageBox::AcceptRole},
        ignore{IDIGNORE, "忽略", QMessageBox::AcceptRole};
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon iconFor(unsigned flags) {
    // Bits 4 to 7 choose the icon; any other value shows none.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Where a file dialog starts: a relative or empty path is taken in the user's documents (or home)
// folder, never in the program's working folder.
QString startPath(const QString& path) {
    // An absolute path is used unchanged.
    if (QDir::isAbsolutePath(path))
        return path;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is empty or is not an existing
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // A relative name such as "report.xls" becomes that name inside the chosen folder.
    return path.isEmpty() ? folder : QDir(folder).filePath(path);
}

class QtDialogs final : public DialogService {
public:
    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
        // The box starts without standard buttons, so every button it has is one added below with
        // a known ID.
        QMessageBox box(iconFor(flags), caption, text, QMessageBox::NoButton, owner);
        const auto buttons = buttonsFor(flags);
        std::vector<std::pair<QAbstractButton*, int>> ids;
        for (const Button& b : buttons)
            ids.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.id);
        // With MB_NODEFAULT no button is auto-default, so Enter presses none of them.
        if (flags & MB_NODEFAULT) {
            for (const auto& [button, id] : ids)
                static_cast<QPushButton*>(button)->setAutoDefault(false);
        } else {
            // Bits 8 to 11 give the default button's index, clamped to the last one: 0x200 on a
            // yes/no box gives index 2, clamped to 1, so "否". buttonsFor always returns at least
            // one button, so ids.size() - 1 cannot wrap.
            const std::size_t defaultIndex = std::min<std::size_t>((flags & 0xF00) >> 8, ids.size() - 1);
            box.setDefaultButton(static_cast<QPushButton*>(ids[defaultIndex].first));
        }
        // Escape answers Cancel, or the last button where there is none (as the system box does for OK).
        box.setEscapeButton(ids.back().first);
        for (const auto& [button, id] : ids)
            if (id == IDCANCEL)
                box.setEscapeButton(button);
        box.exec();
        // clickedButton() maps back to the ID of the button pressed.
        for (const auto& [button, id] : ids)
            if (box.clickedButton() == button)
                return id;
        // A box closed without a button answers IDOK when it has one button, and IDCANCEL
        // otherwise.
        return buttons.size() == 1 ? IDOK : IDCANCEL;
    }

    std::optional<QString> inputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& value, bool password) override {
        QInputDialog dialog(owner);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        dialog.setOkButtonText(QStringLiteral("确定"));
        dialog.setCancelButtonText(QStringLiteral("取消"));
        // A cancelled dialog gives nullopt, which lets inputBox keep the value it was given.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

    QString openFileName(QWidget* owner, const QString& caption, const QString& directory,
                         const QString& filter) override {
        QFileDialog dialog(owner, caption, startPath(directory), qtFileFilter(filter));
        // Only one file that already exists can be chosen.
        dialog.setFileMode(QFileDialog::ExistingFile);
        return chosenFile(dialog);
    }

    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override {
        QFileDialog dialog(owner, caption, startPath(fileName), qtFileFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The suffix is appended when the typed name has none.
        dialog.setDefaultSuffix(defaultSuffix);
        return chosenFile(dialog);
    }

    int runModal(QDialog& window) override { return window.exec(); }

    std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) override {
        // getColor returns an invalid colour on cancel, which becomes nullopt.
        const QColor chosen = QColorDialog::getColor(initial, owner);
        return chosen.isValid() ? std::optional(chosen) : std::nullopt;
    }
};

QtDialogs qtDialogs;
// The service used by dialogs() and the free functions below; it starts as the Qt implementation.
DialogService* installed = &qtDialogs;

QString applicationTitle() {
    return QApplication::applicationDisplayName();
}

} // namespace

DialogService& dialogs() {
    return *installed;
}

DialogService* setDialogService(DialogService* service) {
    DialogService* previous = installed;
    // Passing null restores the Qt service. The previous service is returned, so the caller can
    // put it back.
    installed = service != nullptr ? service : &qtDialogs;
    return previous;
}

int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    return dialogs().messageBox(owner, text, caption, flags);
}

void showMessage(QWidget* owner, const QString& text) {
    dialogs().messageBox(owner, text, applicationTitle(), MB_OK);
}

void showErrorBox(QWidget* owner, const QString& text) {
    dialogs().messageBox(owner, text, applicationTitle(), MB_OK | MB_ICONERROR);
}

namespace {

// A lost connection is told once per outage (again only after a connection was opened since), except
// that a write that failed is always told.
bool toldOfThisOutage(const std::exception& error) {
    // Only a database error reporting a lost connection can be suppressed.
    const auto* database = dynamic_cast<const odbc::Error*>(&error);
    if (database == nullptr || !database->connectionLost())
        return false;
    // The openings count seen at the last lost-connection error. Example: an error at openings 3
    // is shown; a second one at 3 is suppressed unless it ended a write; after a reconnect raises
    // the count to 4, the next one is shown again.
    static std::optional<std::uint64_t> toldAtOpening;
    const std::uint64_t openings = odbc::Connection::openings();
    const bool told = toldAtOpening == openings;
    // Updated on every lost-connection error, so the next one compares against this call.
    toldAtOpening = openings;
    return told && !database->endedWrite();
}

} // namespace

void showErrorBox(QWidget* owner, const std::exception& error) {
    if (!toldOfThisOutage(error))
        showErrorBox(owner, errorText(error));
}

QString inputBox(QWidget* owner, const QString& caption, const QString& prompt, const QString& value) {
    // A cancelled dialog returns the given value unchanged.
    return dialogs().inputQuery(owner, caption, prompt, value, false).value_or(value);
}

int showModal(QDialog& window, QWidget* owner) {
    // setParent resets the window flags, so the current flags plus Qt::Dialog are passed to keep
    // it a separate window over its owner.
    if (owner != nullptr && window.parentWidget() != owner)
        window.setParent(owner, window.windowFlags() | Qt::Dialog);
    // Application modality blocks every other window of the program, not only the owner.
    window.setWindowModality(Qt::ApplicationModal);
    sizeToLayout(window);
    return dialogs().runModal(window);
}

void sizeToLayout(QWidget& window) {
    if (window.testAttribute(Qt::WA_WState_Created))
        return;              // shown before: it keeps the size it has
    window.ensurePolished(); // the style sheet's fonts and margins count
    if (QLayout* layout = window.layout())
        layout->activate();
    // A window with an explicit size keeps it, grown only to its minimum size hint; any other
    // window takes the size of its layout.
    if (window.testAttribute(Qt::WA_Resized))
        window.resize(window.size().expandedTo(window.minimumSizeHint()));
    else
        window.adjustSize();
}

QString qtFileFilter(const QString& windowsFilter) {
    // "Text|*.txt;*.csv|All|*.*" becomes "Text (*.txt *.csv);;All (*.*)". A trailing description
    // without a pattern is dropped by the i + 1 bound.
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") +
                       QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

} // namespace zv::forms
