#pragma once

#include <QColor>
#include <QComboBox>

namespace zv::forms {

// A drop-down list of the named colours, each with its swatch; a colour without a name is added as
// an item of its own when set.
class ColorBox : public QComboBox {
public:
    explicit ColorBox(QWidget* parent = nullptr);

    QColor color() const;
    void setColor(const QColor& color);
};

} // namespace zv::forms
