/*
 * A form of editors for the object that show() loads, writing each change straight back into the
 * document and emitting edited. show() fills every editor while filling_ is set and their signals
 * are blocked, so loading never writes back. It enables text settings only for text objects, the
 * name for non-line objects and geometry for any object. Each change handler first checks filling_
 * and that an object is shown. The name passes a uniqueness check, geometry goes through
 * setGeometry, and text settings go through editText, which emits only on a real change.
 */
#include "report/designer/object_properties.h"

#include "forms/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <vector>

namespace zv::report {
namespace {

// Upper bound of every millimetre field, and with its sign flipped the lower bound of a line's
// width and height.
constexpr double largestMm = 2000;

// Keyboard tracking off means a typed value is applied when editing finishes, not on each
// keystroke.
QDoubleSpinBox* millimetres(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setRange(0, largestMm);
    box->setKeyboardTracking(false);
    return box;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

ObjectProperties::ObjectProperties(TemplateDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setObjectName(QStringLiteral("properties"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    // Tab moves focus out of the text field instead of typing a tab character.
    memText->setTabChangesFocus(true);
    memText->setMaximumHeight(90);
    edtLeft = millimetres(this, "edtLeft");
    edtTop = millimetres(this, "edtTop");
    edtWidth = millimetres(this, "edtWidth");
    edtHeight = millimetres(this, "edtHeight");
    cbxFont = new QFontComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    edtFontSize = new QDoubleSpinBox(this);
    edtFontSize->setObjectName(QStringLiteral("edtFontSize"));
    edtFontSize->setRange(4, 96);
    edtFontSize->setDecimals(1);
    edtFontSize->setSuffix(QStringLiteral(" 磅"));
    edtFontSize->setKeyboardTracking(false);
    chkBold = checkBox(this, "chkBold", QStringLiteral("粗体"));
    chkItalic = checkBox(this, "chkItalic", QStringLiteral("斜体"));
    cbxAlign = new QComboBox(this);
    cbxAlign->setObjectName(QStringLiteral("cbxAlign"));
    cbxAlign->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    cbxVAlign = new QComboBox(this);
    cbxVAlign->setObjectName(QStringLiteral("cbxVAlign"));
    cbxVAlign->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    chkFrameLeft = checkBox(this, "chkFrameLeft", QStringLiteral("左"));
    chkFrameTop = checkBox(this, "chkFrameTop", QStringLiteral("上"));
    chkFrameRight = checkBox(this, "chkFrameRight", QStringLiteral("右"));
    chkFrameBottom = checkBox(this, "chkFrameBottom", QStringLiteral("下"));
    edtFrameWidth = millimetres(this, "edtFrameWidth");
    edtFrameWidth->setRange(0.05, 5);
    edtFrameWidth->setSingleStep(0.1);

    auto* style = new QHBoxLayout;
    style->addWidget(chkBold);
    style->addWidget(chkItalic);
    auto* frame = new QHBoxLayout;
    for (QCheckBox* side : {chkFrameLeft, chkFrameTop, chkFrameRight, chkFrameBottom})
        frame->addWidget(side);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QStringLiteral("文本"), memText);
    form->addRow(QStringLiteral("左"), edtLeft);
    form->addRow(QStringLiteral("上"), edtTop);
    form->addRow(QStringLiteral("宽"), edtWidth);
    form->addRow(QStringLiteral("高"), edtHeight);
    form->addRow(QStringLiteral("字体"), cbxFont);
    form->addRow(QStringLiteral("字号"), edtFontSize);
    form->addRow(QString(), style);
    form->addRow(QStringLiteral("水平对齐"), cbxAlign);
    form->addRow(QStringLiteral("垂直对齐"), cbxVAlign);
    form->addRow(QStringLiteral("边框"), frame);
    form->addRow(QStringLiteral("边框线宽"), edtFrameWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();

    // The name waits for editingFinished because it is checked for clashes, while text and font
    // edit the object on every change.
    connect(edtName, &QLineEdit::editingFinished, this, &ObjectProperties::edtNameEditingFinished);
    connect(memText, &QPlainTextEdit::textChanged, this, [this] {
        forms::guard(this, [&] { editText([&](TextObject& t) { t.text = memText->toPlainText(); }); });
    });
    // Any of the four geometry fields rewrites the whole rectangle from all four current values.
    for (QDoubleSpinBox* box : {edtLeft, edtTop, edtWidth, edtHeight})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ObjectProperties::geometryChanged);
    connect(cbxFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        forms::guard(this, [&] { editText([&](TextObject& t) { t.font.family = font.family(); }); });
    });
    // The remaining text settings share one handler that copies all of those editors into the
    // object at once.
    connect(edtFontSize, &QDoubleSpinBox::valueChanged, this, &ObjectProperties::textPropertiesChanged);
    connect(edtFrameWidth, &QDoubleSpinBox::valueChanged, this, &ObjectProperties::textPropertiesChanged);
    for (QComboBox* box : {cbxAlign, cbxVAlign})
        connect(box, &QComboBox::currentIndexChanged, this, &ObjectProperties::textPropertiesChanged);
    for (QCheckBox* box : {chkBold, chkItalic, chkFrameLeft, chkFrameTop, chkFrameRight, chkFrameBottom})
        connect(box, &QCheckBox::toggled, this, &ObjectProperties::textPropertiesChanged);
    // Starts with nothing shown, so editors hold defaults and are disabled.
    show(ObjectRef{});
}

void ObjectProperties::show(ObjectRef ref) {
    shown_ = ref;
    filling_ = true;
    // Only direct children are blocked; every editor here is created with this widget as parent.
    // Each blocker restores its editor's signals when the vector is destroyed at the end of
    // show().
    const QList<QWidget*> editors = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QSignalBlocker> blockers;
    for (QWidget* editor : editors)
        blockers.emplace_back(editor);
    // With no valid reference, a default TextObject fills the text editors and geometry reads
    // zero.
    const ReportObject* object = ref.valid() ? &document_.object(ref) : nullptr;
    const auto* text = object ? std::get_if<TextObject>(object) : nullptr;
    const bool named = object && !std::holds_alternative<LineObject>(*object);
    // Ranges are set before the values, so a line's negative width or height is not clamped to
    // 0.5.
    setGeometryRanges(object && std::holds_alternative<LineObject>(*object));
    const QRectF g = object ? document_.geometry(ref) : QRectF();
    edtName->setText(named ? report::objectName(*object) : QString());
    memText->setPlainText(text ? text->text : QString());
    edtLeft->setValue(g.x());
    edtTop->setValue(g.y());
    edtWidth->setValue(g.width());
    edtHeight->setValue(g.height());
    const TextObject shownText = text ? *text : TextObject{};
    cbxFont->setCurrentFont(QFont(shownText.font.family));
    edtFontSize->setValue(shownText.font.pointSize);
    chkBold->setChecked(shownText.font.bold);
    chkItalic->setChecked(shownText.font.italic);
    cbxAlign->setCurrentIndex(static_cast<int>(shownText.hAlign));
    cbxVAlign->setCurrentIndex(static_cast<int>(shownText.vAlign));
    chkFrameLeft->setChecked(shownText.frame & FrameLeft);
    chkFrameTop->setChecked(shownText.frame & FrameTop);
    chkFrameRight->setChecked(shownText.frame & FrameRight);
    chkFrameBottom->setChecked(shownText.frame & FrameBottom);
    edtFrameWidth->setValue(shownText.frameWidth);
    // Enabling runs in three passes that override one another: all editors for text objects, then
    // the name for any non-line object, then geometry for any object.
    for (QWidget* editor : editors)
        editor->setEnabled(text != nullptr);
    edtName->setEnabled(named);
    for (QWidget* editor : {edtLeft, edtTop, edtWidth, edtHeight})
        editor->setEnabled(object != nullptr);
    filling_ = false;
}

void ObjectProperties::setGeometryRanges(bool line) {
    // A line's size is the offset of its second end, which may lie left of or above the first.
    edtWidth->setRange(line ? -largestMm : 0.5, largestMm);
    edtHeight->setRange(line ? -largestMm : 0.5, largestMm);
}

void ObjectProperties::edtNameEditingFinished() {
    forms::guard(this, [&] {
        if (filling_ || !shown_.valid())
            return;
        const QString name = edtName->text().trimmed();
        // A trimmed name equal to the stored one changes nothing, so leaving the field untouched
        // emits no edit.
        if (name == report::objectName(document_.object(shown_)))
            return;
        // A name held by another object is refused with a message and the field shows the stored
        // name again.
        if (document_.nameTaken(name, shown_)) {
            forms::showMessage(this, QStringLiteral("名称“%1”已被其他对象使用，请换一个名称。").arg(name));
            edtName->setText(report::objectName(document_.object(shown_)));
            return;
        }
        // Only text and picture objects receive the name; the callback returns true, as editText's
        // does after a real change.
        document_.edit(shown_, [&](ReportObject& object) {
            if (auto* text = std::get_if<TextObject>(&object))
                text->name = name;
            else if (auto* picture = std::get_if<PictureObject>(&object))
                picture->name = name;
            return true;
        });
        // Shows the trimmed form, which is what was stored.
        edtName->setText(name);
        emit edited();
    });
}

void ObjectProperties::geometryChanged() {
    forms::guard(this, [&] {
        if (filling_ || !shown_.valid())
            return;
        // The spin boxes already hold the values inside the ranges set by setGeometryRanges.
        document_.setGeometry(
            shown_, QRectF(edtLeft->value(), edtTop->value(), edtWidth->value(), edtHeight->value()));
        emit edited();
    });
}

void ObjectProperties::textPropertiesChanged() {
    forms::guard(this, [&] {
        editText([&](TextObject& t) {
            // Reads every text setting, not only the changed one. Combo indexes are cast straight
            // to HAlign and VAlign, so the items added in the constructor must stay in enum order.
            t.font.pointSize = edtFontSize->value();
            t.font.bold = chkBold->isChecked();
            t.font.italic = chkItalic->isChecked();
            t.hAlign = static_cast<HAlign>(cbxAlign->currentIndex());
            t.vAlign = static_cast<VAlign>(cbxVAlign->currentIndex());
            // Each checked side adds its flag; none checked gives FrameNone.
            t.frame = (chkFrameLeft->isChecked() ? FrameLeft : FrameNone) |
                      (chkFrameTop->isChecked() ? FrameTop : FrameNone) |
                      (chkFrameRight->isChecked() ? FrameRight : FrameNone) |
                      (chkFrameBottom->isChecked() ? FrameBottom : FrameNone);
            t.frameWidth = edtFrameWidth->value();
        });
    });
}

// Shared by the text-only editors: does nothing while filling or with no object shown, and returns
// false for non-text objects so they stay untouched.
void ObjectProperties::editText(const std::function<void(TextObject&)>& change) {
    if (filling_ || !shown_.valid())
        return;
    bool changed = false;
    document_.edit(shown_, [&](ReportObject& object) {
        auto* text = std::get_if<TextObject>(&object);
        if (!text)
            return false;
        // Comparing with a copy lets a change that sets the same values, such as picking the same
        // font again, emit nothing.
        const TextObject before = *text;
        change(*text);
        changed = !(before == *text);
        return changed;
    });
    if (changed)
        emit edited();
}

} // namespace zv::report
