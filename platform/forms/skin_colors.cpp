/*
 * Converts colour values between the text form used by the skin settings and QColor. parseColor
 * tries, in order, the fixed named colours, the system colour names, clNone and clDefault, and
 * finally a '$'-prefixed hex number or a decimal number, which colorOfValue decodes. System
 * colours are read from the application palette when parsed. colorText goes the other way, giving
 * the first table name for a value or a $00BBGGRR string. colorNames lists the table names that
 * colorText would write.
 */
#include "skin_colors.h"

#include <QApplication>
#include <QPalette>
#include <array>

namespace zv::forms {
namespace {

struct NamedColor {
    const char* name;
    QRgb rgb;
};

// Named colours; the first name of a value is the one written.
constexpr NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};

// The system colours by index, as palette roles.
constexpr std::array<QPalette::ColorRole, 31> kSystemRoles = {
    QPalette::Window,          // clScrollBar
    QPalette::Window,          // clBackground
    QPalette::Highlight,       // clActiveCaption
    QPalette::Mid,             // clInactiveCaption
    QPalette::Window,          // clMenu
    QPalette::Base,            // clWindow
    QPalette::Shadow,          // clWindowFrame
    QPalette::WindowText,      // clMenuText
    QPalette::Text,            // clWindowText
    QPalette::HighlightedText, // clCaptionText
    QPalette::Window,          // clActiveBorder
    QPalette::Window,          // clInactiveBorder
    QPalette::Dark,            // clAppWorkSpace
    QPalette::Highlight,       // clHighlight
    QPalette::HighlightedText, // clHighlightText
    QPalette::Button,          // clBtnFace
    QPalette::Dark,            // clBtnShadow
    QPalette::PlaceholderText, // clGrayText
    QPalette::ButtonText,      // clBtnText
    QPalette::WindowText,      // clInactiveCaptionText
    QPalette::Light,           // clBtnHighlight
    QPalette::Shadow,          // cl3DDkShadow
    QPalette::Midlight,        // cl3DLight
    QPalette::ToolTipText,     // clInfoText
    QPalette::ToolTipBase,     // clInfoBk
    QPalette::Window,          // (unused)
    QPalette::Link,            // clHotLight
    QPalette::Highlight,       // clGradientActiveCaption
    QPalette::Mid,             // clGradientInactiveCaption
    QPalette::Highlight,       // clMenuHighlight
    QPalette::Window,          // clMenuBar
};

// Parallel to kSystemRoles: index i names the role kSystemRoles[i]. The empty entry keeps the
// unnamed slot, so the indices stay aligned.
constexpr const char* kSystemNames[] = {"clScrollBar",
                                        "clBackground",
                                        "clActiveCaption",
                                        "clInactiveCaption",
                                        "clMenu",
                                        "clWindow",
                                        "clWindowFrame",
                                        "clMenuText",
                                        "clWindowText",
                                        "clCaptionText",
                                        "clActiveBorder",
                                        "clInactiveBorder",
                                        "clAppWorkSpace",
                                        "clHighlight",
                                        "clHighlightText",
                                        "clBtnFace",
                                        "clBtnShadow",
                                        "clGrayText",
                                        "clBtnText",
                                        "clInactiveCaptionText",
                                        "clBtnHighlight",
                                        "cl3DDkShadow",
                                        "cl3DLight",
                                        "clInfoText",
                                        "clInfoBk",
                                        "",
                                        "clHotLight",
                                        "clGradientActiveCaption",
                                        "clGradientInactiveCaption",
                                        "clMenuHighlight",
                                        "clMenuBar"};

// The index must be below 31, and both callers check this. The colour is read from the application
// palette at the time of the call.
QColor systemColor(std::size_t index) {
    return QApplication::palette().color(kSystemRoles[index]);
}

// A colour value: 0x00BBGGRR, a system colour 0xFF0000nn / 0x800000nn, clNone and clDefault.
std::optional<QColor> colorOfValue(qint64 value) {
    // Negative decimals wrap here, so -16777201 becomes 0xFF00000F, the same value as "$FF00000F".
    const auto bits = static_cast<quint32>(value);
    const quint32 high = bits >> 24;
    // A zero high byte means a plain colour with red in the low byte: 0x000000FF gives QColor(255,
    // 0, 0).
    if (high == 0)
        return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
    // A system colour keeps its index in the low three bytes. For example, 0xFF00000F has index
    // 15, the Button role (clBtnFace); an index of 31 or more falls through.
    if ((high == 0xFF || high == 0x80) && (bits & 0xFFFFFF) < kSystemRoles.size())
        return systemColor(bits & 0xFFFFFF);
    if (bits == 0x1FFFFFFF || bits == 0x20000000) // clNone, clDefault
        return QColor();
    return std::nullopt;
}

} // namespace

std::optional<QColor> parseColor(const QString& text) {
    const QString value = text.trimmed();
    for (const NamedColor& named : kNamedColors)
        if (value.compare(named.name, Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(named.rgb);
    for (std::size_t i = 0; i < std::size(kSystemNames); ++i)
        if (*kSystemNames[i] && value.compare(kSystemNames[i], Qt::CaseInsensitive) == 0)
            return systemColor(i);
    if (value.compare("clNone", Qt::CaseInsensitive) == 0 ||
        value.compare("clDefault", Qt::CaseInsensitive) == 0)
        return QColor();
    bool number = false;
    const qint64 parsed =
        value.startsWith('$') ? value.mid(1).toLongLong(&number, 16) : value.toLongLong(&number);
    // Text that is not a number, or a value outside both the signed and the unsigned 32-bit
    // ranges, is rejected rather than truncated.
    if (!number || parsed < INT32_MIN || parsed > UINT32_MAX)
        return std::nullopt;
    return colorOfValue(parsed);
}

QString colorText(const QColor& color) {
    // Alpha is dropped, so only the RGB part is compared with the table.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    // The first entry with the value wins: 0xC0C0C0 is written as clSilver, never clLtGray, and
    // 0x808080 as clGray, never clDkGray.
    for (const NamedColor& named : kNamedColors)
        if (named.rgb == rgb)
            return named.name;
    // Bytes are written blue first: QColor(0x12, 0x34, 0x56) gives "$00563412", which parseColor
    // reads back as the same colour.
    return QString("$00%1%2%3")
        .arg(color.blue(), 2, 16, QChar('0'))
        .arg(color.green(), 2, 16, QChar('0'))
        .arg(color.red(), 2, 16, QChar('0'))
        .toUpper();
}

QStringList colorNames() {
    QStringList names;
    // A name is kept only if colorText writes it for its own value, which drops the second name of
    // a shared value, such as clLtGray.
    for (const NamedColor& named : kNamedColors)
        if (colorText(QColor::fromRgb(named.rgb)) == named.name)
            names << named.name;
    return names;
}

} // namespace zv::forms
