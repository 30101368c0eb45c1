/*
 * Turns an EditorSpec into a working editor: the constructor sets the query and grid, creates one
 * panel editor per field, and keeps both the field-to-widget pairs and the field list. beforePost
 * checks the row's values against each field's required and minimum rules in spec order. It
 * refuses the save at the first failure, showing a message and focusing that field's editor.
 */
#include "PatternEditorWindow.h"

#include "forms/dialogs.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::basedata {

PatternEditorWindow::PatternEditorWindow(QWidget* owner, const EditorSpec& spec)
    : DatasetEditorWindow(owner, spec.windowClass, spec.caption, spec.module, spec.helpArea, spec.helpTopic) {
    // An empty sql selects every row of the table.
    setTable(spec.sql.isEmpty() ? "select * from " + spec.table : spec.sql, spec.table, spec.keyColumn,
             spec.columns);
    for (const EditorField& f : spec.fields) {
        const QString name = f.name.isEmpty() ? "edt" + f.field : f.name;
        const QString label = f.label.isEmpty() ? f.field + "：" : f.label;
        // A field with listSql gets a combo box, any other a line edit.
        QWidget* editor =
            f.listSql.isEmpty()
                ? static_cast<QWidget*>(addField(name, label, f.field))
                : static_cast<QWidget*>(addComboField(name, label, f.field, f.listSql, f.visibleItems));
        if (f.insertOnly)
            setInsertOnly(editor);
        editors_.emplace_back(f.field, editor);
    }
    setRefusedSaveMessage(spec.refusedSaveMessage);
    setIdentity(spec.identity);
    fields_ = spec.fields;
}

bool PatternEditorWindow::beforePost() {
    for (const EditorField& f : fields_) {
        const QString text = QString::fromStdString(dataset().fieldByName(f.field.toStdString()).asText());
        // The message names the label without its colon, e.g. "水分：" gives "水分".
        const QString label = f.label.isEmpty() ? f.field : QString(f.label).remove("：");
        QString refusal;
        bool number = false;
        // Text that is not a number skips the minimum check.
        const double value = text.toDouble(&number);
        if (f.required && text.trimmed().isEmpty())
            refusal = "“" + label + "”不能为空！";
        else if (f.minimum && number && value < *f.minimum)
            refusal = "“" + label + "”不能小于" + QString::number(*f.minimum) + "！";
        if (!refusal.isEmpty()) {
            zv::forms::showMessage(this, refusal);
            editor(f.field)->setFocus();
            return false;
        }
    }
    return true;
}

QWidget* PatternEditorWindow::editor(const QString& field) const {
    for (const auto& [name, widget] : editors_)
        if (name == field)
            return widget;
    return nullptr;
}

} // namespace hestova::basedata
