#include "PatternEditorWindow.h"

#include "forms/dialogs.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::basedata {

PatternEditorWindow::PatternEditorWindow(QWidget* owner, const EditorSpec& spec)
    : DatasetEditorWindow(owner, spec.windowClass, spec.caption, spec.module, spec.helpArea, spec.helpTopic) {
    setTable(spec.sql.isEmpty() ? "select * from " + spec.table : spec.sql, spec.table, spec.keyColumn,
             spec.columns);
    for (const EditorField& f : spec.fields) {
        const QString name = f.name.isEmpty() ? "edt" + f.field : f.name;
        const QString label = f.label.isEmpty() ? f.field + "：" : f.label;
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
        if (!f.minimum)
            continue;
        bool number = false;
        const double value =
            QString::fromStdString(dataset().fieldByName(f.field.toStdString()).asText()).toDouble(&number);
        if (number && value < *f.minimum) {
            const QString label = f.label.isEmpty() ? f.field : QString(f.label).remove("：");
            zv::forms::showMessage(this, "“" + label + "”不能小于" + QString::number(*f.minimum) + "！");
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
