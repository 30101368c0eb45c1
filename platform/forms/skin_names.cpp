/*
 * Applies a skin name to one widget. A name from a fixed list of palettes sets a palette built
 * from its button and window colours. A Qt style key sets a shared style object created on first
 * use. The palette list is checked before the style keys. skinNames lists the style keys followed
 * by the palette names.
 */
#include "skin_names.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zv::forms {
namespace {

struct PaletteSkin {
    const char* name;
    QRgb button;
    QRgb window;
};

constexpr PaletteSkin kPalettes[] = {
    {"Blue", 0xC4D8F0, 0xDCE7F5},        {"Black", 0x3C3C3C, 0x2B2B2B},      {"Silver", 0xDDE1E6, 0xEEF0F3},
    {"Caramel", 0xE3CFA8, 0xF1E6CF},     {"Coffee", 0xB39B7D, 0xD8C9B4},     {"Lilian", 0xD9D2E9, 0xECE8F4},
    {"Money Twins", 0xB5CDE8, 0xD6E4F3}, {"Springtime", 0xCDE6B8, 0xE5F2DA},
};

QStyle* style(const QString& key) {
    static QHash<QString, QStyle*> styles;
    // Keeps one style per key, parented to the application. A failed create leaves a null entry,
    // and the next call tries again.
    QStyle*& style = styles[key];
    if (!style) {
        style = QStyleFactory::create(key);
        if (style)
            style->setParent(qApp); // freed with the application
    }
    return style;
}

} // namespace

QStringList skinNames() {
    QStringList names = QStyleFactory::keys();
    for (const PaletteSkin& skin : kPalettes)
        names << skin.name;
    return names;
}

bool applySkinName(QWidget* widget, const QString& name) {
    // An empty name drops the widget's own style and resets its palette to the default.
    if (name.isEmpty()) {
        widget->setStyle(nullptr);
        widget->setPalette(QPalette());
        return true;
    }
    for (const PaletteSkin& skin : kPalettes)
        if (name.compare(skin.name, Qt::CaseInsensitive) == 0) {
            widget->setPalette(QPalette(QColor::fromRgb(skin.button), QColor::fromRgb(skin.window)));
            return true;
        }
    for (const QString& key : QStyleFactory::keys())
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            if (QStyle* found = style(key)) {
                widget->setStyle(found);
                return true;
            }
        }
    return false;
}

} // namespace zv::forms
