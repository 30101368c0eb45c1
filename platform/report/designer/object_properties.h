// The properties of the selected object: name, text, position and size in mm, font, alignment and
// frame. Every change goes into the document at once; what does not apply to the object is disabled.
#pragma once

#include "report/designer/template_document.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace zv::report {

class ObjectProperties : public QWidget {
    Q_OBJECT
public:
    ObjectProperties(TemplateDocument& document, QWidget* parent = nullptr);

    // Shows the object's properties (nothing for an invalid reference).
    void show(ObjectRef ref);

    QLineEdit* edtName;
    QPlainTextEdit* memText;
    QDoubleSpinBox* edtLeft;
    QDoubleSpinBox* edtTop;
    QDoubleSpinBox* edtWidth;
    QDoubleSpinBox* edtHeight;
    QFontComboBox* cbxFont;
    QDoubleSpinBox* edtFontSize;
    QCheckBox* chkBold;
    QCheckBox* chkItalic;
    QComboBox* cbxAlign;
    QComboBox* cbxVAlign;
    QCheckBox* chkFrameLeft;
    QCheckBox* chkFrameTop;
    QCheckBox* chkFrameRight;
    QCheckBox* chkFrameBottom;
    QDoubleSpinBox* edtFrameWidth;

signals:
    // The document's object was changed here.
    void edited();

private:
    void edtNameEditingFinished();
    void geometryChanged();
    // Font size and style, alignment and frame (the family changes on its own: a family missing on
    // this computer is kept until the user picks another).
    void textPropertiesChanged();
    // Applies a change to the shown text object.
    void editText(const std::function<void(TextObject&)>& change);
    void setGeometryRanges(bool line);

    TemplateDocument& document_;
    ObjectRef shown_;
    bool filling_ = false;
};

} // namespace zv::report
