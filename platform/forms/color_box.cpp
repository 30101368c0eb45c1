/*
 * Fills a combo box with every named colour, each item showing a 16x16 swatch and carrying its
 * QColor as item data; color() reads that data back, and setColor() selects the item whose text
 * matches the colour's text, appending one if none does.
 */
#include "color_box.h"

#include "skin_colors.h"

#include <QPixmap>

namespace zv::forms {
namespace {

QIcon swatch(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
    for (const QString& name : colorNames()) {
        const QColor color = *parseColor(name);
        addItem(swatch(color), name, color);
    }
}

QColor ColorBox::color() const {
    return currentData().value<QColor>();
}

void ColorBox::setColor(const QColor& color) {
    const QString text = colorText(color);
    int index = findText(text);
    // findText matches the whole text case-sensitively by default, so an unnamed colour is
    // appended on its first setColor and found again on later calls.
    if (index < 0) {
        addItem(swatch(color), text, color);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

} // namespace zv::forms
