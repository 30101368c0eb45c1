// Colour values as the skin settings write them: a colour name (clRed, clBtnFace), "$00BBGGRR"
// or a decimal integer, both of the Windows colour value (system colours 0xFF0000nn or
// 0x800000nn). System colours are the roles of the application's palette.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace zv::forms {

// nullopt for a text that is none of the forms; an invalid colour for clNone and clDefault.
std::optional<QColor> parseColor(const QString& text);
// The name of a named colour, otherwise "$00BBGGRR".
QString colorText(const QColor& color);
// The named colours (not the system ones), each name once.
QStringList colorNames();

} // namespace zv::forms
