/*
 * Decides which kind a widget has, for window-wide settings. widgetKind first honours a kind
 * stored on the widget itself, then treats the editors inside combo boxes and spin boxes as Other,
 * then walks the widget's class chain through one shared table of class kinds. Last, it turns a
 * combo box or text edit that has a FieldLink child into its data-aware kind. registerWidgetKind
 * adds to or replaces entries in that same table, so a registration affects every later lookup.
 */
#include "widget_kinds.h"

#include "field_links.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVariant>

namespace zv::forms {
namespace {

// Dynamic property that holds a per-widget kind, stored as the enum's int value.
constexpr const char* kKindProperty = "zvWidgetKind";

// With subclasses false, the entry matches only objects whose exact class is this one.
struct ClassKind {
    WidgetKind kind;
    bool subclasses;
};

QHash<const QMetaObject*, ClassKind>& classKinds() {
    // Built on first use. registerWidgetKind changes this same table later. The QFrame entry
    // covers only plain QFrame objects, so a QFrame subclass with no entry of its own (a
    // QScrollArea, say) comes out as Other.
    static QHash<const QMetaObject*, ClassKind> kinds = {
        {&QTableView::staticMetaObject, {WidgetKind::Grid, true}},
        {&QLineEdit::staticMetaObject, {WidgetKind::TextEdit, true}},
        {&QAbstractSpinBox::staticMetaObject, {WidgetKind::TextEdit, true}},
        {&QComboBox::staticMetaObject, {WidgetKind::ComboBox, true}},
        {&QGroupBox::staticMetaObject, {WidgetKind::GroupBox, true}},
        {&QPushButton::staticMetaObject, {WidgetKind::Button, true}},
        {&QLabel::staticMetaObject, {WidgetKind::Label, true}},
        {&QFrame::staticMetaObject, {WidgetKind::Panel, false}},
    };
    return kinds;
}

// Only direct children are looked at; a FieldLink further down the tree does not count.
bool isBound(const QWidget* widget) {
    for (const QObject* child : widget->children())
        if (dynamic_cast<const FieldLink*>(child))
            return true;
    return false;
}

// Walks from the most derived class upward, so the nearest class with an entry wins. An exact-only
// entry that does not match the widget's own class is skipped, and the walk goes on to the bases;
// for a QFrame subclass that reaches QWidget and QObject and ends with Other.
WidgetKind classKind(const QWidget* widget) {
    const auto& kinds = classKinds();
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const auto found = kinds.constFind(meta);
        if (found == kinds.constEnd())
            continue;
        if (found->subclasses || meta == widget->metaObject())
            return found->kind;
    }
    return WidgetKind::Other;
}

} // namespace

void registerWidgetKind(const QMetaObject& widgetClass, WidgetKind kind, bool subclasses) {
    classKinds().insert(&widgetClass, {kind, subclasses});
}

void setWidgetKind(QWidget* widget, WidgetKind kind) {
    widget->setProperty(kKindProperty, static_cast<int>(kind));
}

// A kind set with setWidgetKind wins over every rule below, including the rule for embedded
// editors.
WidgetKind widgetKind(const QWidget* widget) {
    if (const QVariant own = widget->property(kKindProperty); own.isValid())
        return static_cast<WidgetKind>(own.toInt());
    const QWidget* parent = widget->parentWidget();
    // For example, the QLineEdit that a QComboBox or QDateTimeEdit holds inside itself.
    if (parent && (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent)))
        return WidgetKind::Other;
    const WidgetKind kind = classKind(widget);
    if (kind == WidgetKind::ComboBox && isBound(widget))
        return WidgetKind::DataComboBox;
    if (kind == WidgetKind::TextEdit && isBound(widget)) {
        const auto* edit = qobject_cast<const QLineEdit*>(widget);
        // Masked means a line edit with a non-empty input mask, or any date/time edit. A bound
        // spin box of another sort falls to DataTextEdit.
        const bool masked =
            edit ? !edit->inputMask().isEmpty() : qobject_cast<const QDateTimeEdit*>(widget) != nullptr;
        return masked ? WidgetKind::DataMaskEdit : WidgetKind::DataTextEdit;
    }
    return kind;
}

} // namespace zv::forms
