#include "WindowOpener.h"

#include "TfmMain.h"
#include "forms/dialogs.h"

#include <QHash>

namespace hestova {
namespace {

QHash<QString, WindowFactory>& factories() {
    static QHash<QString, WindowFactory> registry;
    return registry;
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void reportUnavailable(const QString& caption, QWidget* owner) {
    zv::forms::showMessage(owner, "“" + caption + "”功能尚未提供。");
}

} // namespace

void registerWindow(const QString& windowClass, WindowFactory factory) {
    factories().insert(windowClass, std::move(factory));
}

bool isWindowRegistered(const QString& windowClass) {
    return factories().contains(windowClass);
}

void openWindow(const RibbonAction& action, QWidget* owner) {
    const QString windowClass = qs(action.windowClass);
    const auto factory = factories().value(windowClass);
    if (!factory) {
        reportUnavailable(qs(action.caption), owner);
        return;
    }
    const int rightLevel = action.rightModule.empty() ? 0 : fmMain->GetModuleRight(qs(action.rightModule));
    std::unique_ptr<QDialog> window = factory(owner, rightLevel);
    zv::forms::showModal(*window, owner);
}

void openWindowClass(const QString& windowClass, const QString& caption, QWidget* owner,
                     const QVariantHash& properties) {
    const auto factory = factories().value(windowClass);
    if (!factory) {
        reportUnavailable(caption, owner);
        return;
    }
    std::unique_ptr<QDialog> window = factory(owner, 0);
    for (auto it = properties.begin(); it != properties.end(); ++it)
        window->setProperty(it.key().toUtf8().constData(), it.value());
    zv::forms::showModal(*window, owner);
}

} // namespace hestova
