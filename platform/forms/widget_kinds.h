// The kinds of widget that window-wide settings (skins, colour schemes) address. Each widget class
// has a kind, registered once (the Qt classes below by default); a single widget can be given
// another. Line edits, date edits and combo boxes bound to a dataset field (forms/field_links.h) are
// the data-aware kinds.
#pragma once

class QMetaObject;
class QWidget;

namespace zv::forms {

enum class WidgetKind {
    Other,
    Image,        // a picture: takes a background picture through its "pixmap" property
    Grid,         // QTableView
    TextEdit,     // QLineEdit, QAbstractSpinBox (date edits)
    DataTextEdit, // a bound line edit
    DataMaskEdit, // a bound line edit with an input mask, a bound date edit
    ComboBox,     // QComboBox
    DataComboBox, // a bound combo box
    GroupBox,     // QGroupBox
    Button,       // QPushButton
    Panel,        // a plain QFrame
    Label,        // QLabel
};

// The kind of a widget class and, unless `subclasses` is false, of the classes derived from it
// that have no kind of their own.
void registerWidgetKind(const QMetaObject& widgetClass, WidgetKind kind, bool subclasses = true);
// Gives one widget a kind other than its class's.
void setWidgetKind(QWidget* widget, WidgetKind kind);
// The editors inside combo boxes and spin boxes are parts of those, of kind Other.
WidgetKind widgetKind(const QWidget* widget);

} // namespace zv::forms
