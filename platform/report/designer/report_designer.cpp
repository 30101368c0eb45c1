/*
 * Builds the designer dialog: a toolbar, the folder's template list, a page chooser above the
 * scrolled design canvas, and the properties panel, all side by side in a splitter. The canvas and
 * the properties panel both work on the dialog's own TemplateDocument, and each one's edits are
 * answered by updating the other and refreshing the title and actions. Opening reads a template
 * into a separate document first, then asks about unsaved edits, and only after that replaces the
 * current document and hands its content to the report. documentOpened follows every open attempt,
 * so the page list, selection and list row match whatever document is now held. Handlers run their
 * work inside forms::guard.
 */
#include "report/designer/report_designer.h"

#include "forms/dialogs.h"
#include "report/designer/design_canvas.h"
#include "report/designer/object_properties.h"
#include "report/report.h"
#include "report/report_error.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace zv::report {
namespace {

const QString caption = QStringLiteral("报表设计");

// The object name lets the action be found with findChild; the default empty shortcut leaves the
// action without one.
QAction* toolAction(QToolBar* bar, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = bar->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

ReportDesigner::ReportDesigner(Report& report, const QString& templateFolder, QWidget* parent)
    : QDialog(parent), report_(report), folder_(templateFolder) {
    setObjectName(QStringLiteral("ReportDesigner"));
    auto* bar = new QToolBar(this);
    actOpen = toolAction(bar, "actOpen", QStringLiteral("打开..."), QKeySequence::Open);
    actSave = toolAction(bar, "actSave", QStringLiteral("保存"), QKeySequence::Save);
    actPreview = toolAction(bar, "actPreview", QStringLiteral("预览"));
    bar->addSeparator();
    actZoomIn = toolAction(bar, "actZoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn);
    actZoomOut = toolAction(bar, "actZoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut);
    bar->addSeparator();
    actClose = toolAction(bar, "actClose", QStringLiteral("关闭"));

    lstTemplates = new QListWidget(this);
    lstTemplates->setObjectName(QStringLiteral("lstTemplates"));
    cbxPage = new QComboBox(this);
    cbxPage->setObjectName(QStringLiteral("cbxPage"));
    // No parent is given because setWidget on the scroll area below reparents the canvas, and the
    // scroll area then owns it.
    canvas = new DesignCanvas(document_);
    scroll = new QScrollArea(this);
    scroll->setWidget(canvas);
    scroll->setAlignment(Qt::AlignCenter);
    properties = new ObjectProperties(document_, this);

    auto* paper = new QWidget(this);
    auto* paperLayout = new QVBoxLayout(paper);
    paperLayout->setContentsMargins(0, 0, 0, 0);
    paperLayout->addWidget(cbxPage);
    paperLayout->addWidget(scroll, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(lstTemplates);
    splitter->addWidget(paper);
    splitter->addWidget(properties);
    // The paper column at index 1 takes the extra width when the dialog grows; the list and the
    // properties keep theirs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 760, 280});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);
    resize(1240, 780);

    connect(actOpen, &QAction::triggered, this, &ReportDesigner::actOpenExecute);
    connect(actSave, &QAction::triggered, this, &ReportDesigner::actSaveExecute);
    connect(actPreview, &QAction::triggered, this, &ReportDesigner::actPreviewExecute);
    // Each step multiplies or divides the scale by 1.25, so zooming in and then out returns to the
    // same scale, e.g. 1.0 to 1.25 and back to 1.0.
    connect(actZoomIn, &QAction::triggered, this,
            [this] { forms::guard(this, [&] { canvas->setScale(canvas->scale() * 1.25); }); });
    connect(actZoomOut, &QAction::triggered, this,
            [this] { forms::guard(this, [&] { canvas->setScale(canvas->scale() / 1.25); }); });
    connect(actClose, &QAction::triggered, this, &ReportDesigner::reject);
    connect(lstTemplates, &QListWidget::itemClicked, this, &ReportDesigner::lstTemplatesClick);
    // Both a click and an activation (Enter or a double-click) open the item; lstTemplatesClick
    // skips the template that is already open.
    connect(lstTemplates, &QListWidget::itemActivated, this, &ReportDesigner::lstTemplatesClick);
    // The document changes its page index first, then the canvas redraws for that page, and only
    // then is the panel filled from the canvas's selection.
    connect(cbxPage, &QComboBox::currentIndexChanged, this, [this](int index) {
        forms::guard(this, [&] {
            document_.setPageIndex(index);
            canvas->documentChanged();
            properties->show(canvas->selected());
        });
    });
    connect(canvas, &DesignCanvas::selectionChanged, this,
            [this] { forms::guard(this, [&] { properties->show(canvas->selected()); }); });
    // A drag on the canvas changed an object's geometry, so the panel's position and size fields
    // are refilled and the title gains its modified mark.
    connect(canvas, &DesignCanvas::geometryEdited, this, [this] {
        forms::guard(this, [&] {
            properties->show(canvas->selected());
            refresh();
        });
    });
    // Edits made in the panel only need a repaint of the canvas; the document itself is the same.
    connect(properties, &ObjectProperties::edited, this, [this] {
        forms::guard(this, [&] {
            canvas->update();
            refresh();
        });
    });

    // The list is filled before the report's file is opened, so that documentOpened can select the
    // file's row.
    fillTemplateList();
    if (!report_.fileName().isEmpty() && QFileInfo::exists(report_.fileName()))
        openTemplate(report_.fileName()); // the file as designed, not the texts of the last print
    // This covers the case without a file, where openTemplate did not run; after an open it
    // repeats the same setup.
    documentOpened();
}

void ReportDesigner::fillTemplateList() {
    lstTemplates->clear();
    lstTemplates->addItems(QDir(folder_).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name));
}

// The file is parsed into a candidate before anything else, so a read failure leaves the guard
// with the current document untouched. The user is asked about unsaved edits only after that, and
// cancelling also keeps the current document. documentOpened runs in every case.
bool ReportDesigner::openTemplate(const QString& path) {
    bool opened = false;
    forms::guard(this, [&] {
        TemplateDocument candidate;
        candidate.open(path);
        if (!leaveEdits())
            return;
        document_ = std::move(candidate);
        // The report gets the content that was just read, so a preview or print right after the
        // open uses this template.
        report_.setTemplate(document_.content(), path);
        opened = true;
    });
    documentOpened();
    return opened;
}

// Returns the guard's result. On success the report gets the saved content, the list is read from
// the folder again, and the title loses its modified mark.
bool ReportDesigner::saveTemplate() {
    return forms::guard(this, [&] {
        document_.save();
        report_.setTemplate(document_.content(), document_.path());
        fillTemplateList();
        refresh();
    });
}

void ReportDesigner::actOpenExecute() {
    forms::guard(this, [&] {
        const QString path = forms::dialogs().openFileName(this, QStringLiteral("打开报表模板"), folder_,
                                                           QStringLiteral("报表模板|*.fr3"));
        // An empty path opens nothing.
        if (!path.isEmpty())
            openTemplate(path);
    });
}

void ReportDesigner::actSaveExecute() {
    saveTemplate();
}

void ReportDesigner::actPreviewExecute() {
    forms::guard(this, [&] {
        // The current, possibly unsaved content is handed over first, so that the preview shows
        // the edits.
        report_.setTemplate(document_.content(), document_.path());
        report_.preview(this, [this](QDialog& preview) { return forms::showModal(preview, this); });
    });
}

void ReportDesigner::lstTemplatesClick(QListWidgetItem* item) {
    forms::guard(this, [&] {
        const QString path = QDir(folder_).filePath(item->text());
        // The QFileInfo comparison matches the same file even under another spelling of its path,
        // so clicking the open template neither reopens it nor asks about its edits.
        if (QFileInfo(path) != QFileInfo(document_.path()))
            openTemplate(path);
    });
}

// Closing by the close action, by Escape or by the window's close button asks about unsaved edits;
// Cancel keeps the dialog open.
void ReportDesigner::reject() {
    forms::guard(this, [&] {
        if (leaveEdits())
            QDialog::reject();
    });
}

// Yes saves and passes the saved content to the report, then returns true. No returns true without
// saving, so the caller drops the edits. Cancel, or any other answer, returns false. A failed save
// throws out of this method into the caller's guard.
bool ReportDesigner::leaveEdits() {
    if (!document_.isModified())
        return true;
    const int answer = forms::messageBox(
        this, QStringLiteral("报表模板“%1”已修改，是否保存？").arg(QFileInfo(document_.path()).fileName()),
        caption, forms::MB_YESNOCANCEL | forms::MB_ICONQUESTION);
    if (answer == forms::IDYES) {
        document_.save();
        report_.setTemplate(document_.content(), document_.path());
        return true;
    }
    return answer == forms::IDNO;
}

void ReportDesigner::documentOpened() {
    {
        // The blocker keeps the rebuilt list from firing currentIndexChanged, which would call
        // setPageIndex and redraw the canvas before the rest is reset.
        const QSignalBlocker blocker(cbxPage);
        cbxPage->clear();
        for (int i = 1; i <= document_.pageCount(); ++i)
            cbxPage->addItem(QStringLiteral("第%1页").arg(i));
        cbxPage->setCurrentIndex(document_.pageIndex());
    }
    // A template with a single page hides the page chooser.
    cbxPage->setVisible(document_.pageCount() > 1);
    // The selection is cleared because its band and index refer to the previous document.
    canvas->select({});
    canvas->documentChanged();
    properties->show({});
    const QString name = QFileInfo(document_.path()).fileName();
    // A row is selected only when the open file is that very entry in the folder. A template from
    // another folder with the same file name leaves the list's selection as it was.
    for (int i = 0; i < lstTemplates->count(); ++i) {
        if (document_.isOpen() && lstTemplates->item(i)->text() == name &&
            QFileInfo(QDir(folder_).filePath(name)) == QFileInfo(document_.path()))
            lstTemplates->setCurrentRow(i);
    }
    refresh();
}

// Save and Preview need an open document. The title shows the file name, with a trailing star
// while there are unsaved edits, e.g. caption - invoice.fr3 *.
void ReportDesigner::refresh() {
    const bool open = document_.isOpen();
    actSave->setEnabled(open);
    actPreview->setEnabled(open);
    setWindowTitle(open ? caption + QStringLiteral(" - ") + QFileInfo(document_.path()).fileName() +
                              (document_.isModified() ? QStringLiteral(" *") : QString())
                        : caption);
}

} // namespace zv::report
