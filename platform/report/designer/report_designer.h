// The designer of a report's templates: the templates of a folder in a list, the chosen one on its
// paper with the properties of the selected object; saves through a temporary file. A template that
// cannot be read is reported and left alone; the report object holds what is designed.
#pragma once

#include "report/designer/template_document.h"

#include <QDialog>

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QScrollArea;

namespace zv::report {

class DesignCanvas;
class ObjectProperties;
class Report;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // Opens the report's template file when it has one.
    ReportDesigner(Report& report, const QString& templateFolder, QWidget* parent = nullptr);

    TemplateDocument& document() { return document_; }

    // False when the file cannot be read as a template (reported; the open template stays).
    bool openTemplate(const QString& path);
    // False when it could not be saved (reported; the file stays as it was).
    bool saveTemplate();

    QListWidget* lstTemplates;
    QComboBox* cbxPage;
    QScrollArea* scroll;
    DesignCanvas* canvas;
    ObjectProperties* properties;
    QAction* actOpen;
    QAction* actSave;
    QAction* actPreview;
    QAction* actZoomIn;
    QAction* actZoomOut;
    QAction* actClose;

public slots:
    void actOpenExecute();
    void actSaveExecute();
    void actPreviewExecute();
    void lstTemplatesClick(QListWidgetItem* item);
    void reject() override;

private:
    // Asks to save unsaved edits; false when the user cancels.
    bool leaveEdits();
    void fillTemplateList();
    void documentOpened();
    void refresh();

    Report& report_;
    QString folder_;
    TemplateDocument document_;
};

} // namespace zv::report
