/*
 * Keeps three process-wide tables: window factories by class name, working-window factories by
 * class name, and the global instances shown right now by instance name. openWindow looks up the
 * action's class and reports a missing one under its caption. Otherwise it creates the window with
 * the right level asked of fmMain, makes it its class's global instance while it is shown if the
 * action asks, skins it and shows it modally; the unique_ptr frees it when the call returns or
 * throws. openWorkingWindow and openWindowClass take the same create, skin and show path with
 * their own factories.
 */
#include "WindowOpener.h"

#include "TfmMain.h"
#include "forms/dialogs.h"

#include <QHash>
#include <optional>

namespace hestova {
namespace {

// A function-local static is built on first use, so a registerWindow call made during any static
// initialisation still finds the table ready.
QHash<QString, WindowFactory>& factories() {
    static QHash<QString, WindowFactory> registry;
    return registry;
}

QHash<QString, WorkingWindowFactory>& workingFactories() {
    static QHash<QString, WorkingWindowFactory> registry;
    return registry;
}

// QPointer entries turn null when their dialog is destroyed, so a lookup after the window has gone
// yields null, never a dangling pointer.
QHash<QString, QPointer<QDialog>>& instances() {
    static QHash<QString, QPointer<QDialog>> shown;
    return shown;
}

// A string_view need not end in a null, so its size is passed explicitly.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every window opened here takes the skin settings first, unless its action says no skin.
void applySkin(QDialog& window) {
    // While fmMain is null the window is shown without a skin.
    if (fmMain)
        fmMain->ApplyFormSkin(&window);
}

void reportMissing(QWidget* owner, const QString& caption) {
    zv::forms::showMessage(owner, "本程序中没有“" + caption + "”窗口。");
}

// Keeps a window as its global instance while it lives in this scope.
class GlobalInstanceScope {
public:
    // The instance name drops the class name's first character: "TfmRKZJ1" becomes "fmRKZJ1". The
    // entry it replaces is kept so that a nested window of the same class hands it back.
    GlobalInstanceScope(const QString& windowClass, QDialog* window) : name_(windowClass.mid(1)) {
        previous_ = instances().value(name_);
        instances().insert(name_, window);
    }
    // Hands back the earlier window only if it still exists; its QPointer is null once it is
    // destroyed.
    ~GlobalInstanceScope() {
        if (previous_)
            instances().insert(name_, previous_);
        else
            instances().remove(name_);
    }
    // A copy would restore or remove the entry a second time.
    GlobalInstanceScope(const GlobalInstanceScope&) = delete;
    GlobalInstanceScope& operator=(const GlobalInstanceScope&) = delete;

private:
    QString name_;
    QPointer<QDialog> previous_;
};

} // namespace

void registerWindow(const QString& windowClass, WindowFactory factory) {
    factories().insert(windowClass, std::move(factory));
}

bool isWindowRegistered(const QString& windowClass) {
    return factories().contains(windowClass);
}

void openWindow(const RibbonAction& action, QWidget* owner) {
    // QHash::value yields an empty std::function for an unknown class, and that tests false.
    const auto factory = factories().value(qs(action.windowClass));
    if (!factory) {
        // Falls back to the action's caption when it names no separate window caption.
        reportMissing(owner, qs(action.windowCaption.empty() ? action.caption : action.windowCaption));
        return;
    }
    openWindow(action, owner, factory);
}

void openWindow(const RibbonAction& action, QWidget* owner, const WindowFactory& factory) {
    // fmMain is asked for a right level only when the action names a module.
    const int rightLevel = action.rightModule.empty() ? 0 : fmMain->WindowRightLevel(qs(action.rightModule));
    std::unique_ptr<QDialog> window = factory(owner, rightLevel);
    // Declared after window, so it is destroyed first: the instance entry is restored or removed
    // before the dialog is freed, also when showModal throws.
    std::optional<GlobalInstanceScope> global;
    if (action.has(GlobalInstance))
        global.emplace(qs(action.windowClass), window.get());
    if (!action.has(NoSkin))
        applySkin(*window);
    zv::forms::showModal(*window, owner);
}

void registerWorkingWindow(const QString& windowClass, WorkingWindowFactory factory) {
    workingFactories().insert(windowClass, std::move(factory));
}

bool isWorkingWindowRegistered(const QString& windowClass) {
    return workingFactories().contains(windowClass);
}

int openWorkingWindow(const WorkingWindow& window, QWidget* opener, const VoucherKey& voucher,
                      int openedFrom) {
    const auto factory = workingFactories().value(QString::fromUtf8(window.windowClass));
    if (!factory) {
        reportMissing(opener, QString::fromUtf8(window.caption));
        // A missing class counts as the window having been rejected.
        return QDialog::Rejected;
    }
    // No right level and no global instance here, and the skin is always applied because there is
    // no action to turn it off.
    std::unique_ptr<QDialog> working = factory(opener, voucher, openedFrom);
    applySkin(*working);
    return zv::forms::showModal(*working, opener);
}

QDialog* globalInstance(const QString& instanceName) {
    // Null both for a name never shown and for a window already destroyed.
    return instances().value(instanceName).data();
}

void openWindowClass(const QString& windowClass, const QString& caption, QWidget* owner,
                     const QVariantHash& properties) {
    const auto factory = factories().value(windowClass);
    if (!factory) {
        reportMissing(owner, caption);
        return;
    }
    // Opened with right level 0. The properties are set after construction, so the constructor
    // cannot see them, but they are in place before skinning and showing. Qt adds a name the class
    // does not declare as a dynamic property.
    std::unique_ptr<QDialog> window = factory(owner, 0);
    for (auto it = properties.begin(); it != properties.end(); ++it)
        window->setProperty(it.key().toUtf8().constData(), it.value());
    applySkin(*window);
    zv::forms::showModal(*window, owner);
}

} // namespace hestova
