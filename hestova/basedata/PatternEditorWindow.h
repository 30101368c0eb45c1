#pragma once

#include "DatasetEditorWindow.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace hestova::basedata {

// One field of an editor's edit panel.
struct EditorField {
    QString field;
    QString label = {};                 // "<field>：" when empty
    QString listSql = {};               // a combo box offering the first column of this statement
    QString name = {};                  // component name; "edt" + field when empty
    int visibleItems = 0;               // rows the combo's list shows (0: the style's default)
    bool insertOnly = false;            // typed only while a new row is inserted
    std::optional<double> minimum = {}; // a number below it is refused on saving
    bool required = false;              // an empty or blank value is refused on saving
};

// What makes one editor of the pattern: its window, table, grid and fields.
struct EditorSpec {
    QString windowClass;
    QString caption;
    QString table;
    QString keyColumn;
    QString module;                                   // right module
    std::vector<std::pair<QString, QString>> columns; // grid: field and heading ("" = the field's name)
    std::vector<EditorField> fields;
    QString refusedSaveMessage = {}; // see DatasetEditorWindow::setRefusedSaveMessage
    QString helpArea = QStringLiteral("base");
    QString helpTopic = {};
    QString sql = {};          // "select * from <table>" when empty
    QStringList identity = {}; // see DatasetEditorWindow::setIdentity
};

// An editor of the pattern built from its description.
class PatternEditorWindow : public DatasetEditorWindow {
    Q_OBJECT

public:
    PatternEditorWindow(QWidget* owner, const EditorSpec& spec);

    // The panel's editor of a field (QLineEdit or QComboBox).
    QWidget* editor(const QString& field) const;

protected:
    bool beforePost() override;

private:
    std::vector<std::pair<QString, QWidget*>> editors_;
    std::vector<EditorField> fields_;
};

} // namespace hestova::basedata
