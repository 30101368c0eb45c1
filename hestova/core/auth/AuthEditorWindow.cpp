/*
 * Extends DatasetEditorWindow with one check box kept in step with the current row's 是否激活 field:
 * it is read on scroll, set for an appended row and written back as "1" or "0" before a post.
 */
#include "AuthEditorWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>

namespace hestova {

AuthEditorWindow::AuthEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                                   const QString& rightModule)
    : DatasetEditorWindow(owner, objectName, caption, rightModule),
      cbActive(new QCheckBox("是否激活", panEdit)) {
    cbActive->setObjectName("cbActive");
}

void AuthEditorWindow::addActiveBox() {
    editLayout()->addRow(QString(), cbActive);
}

bool AuthEditorWindow::beforePost() {
    dataset().fieldByName("是否激活").setText(cbActive->isChecked() ? "1" : "0");
    return true;
}

void AuthEditorWindow::afterAppend() {
    cbActive->setChecked(true); // the table's default
}

void AuthEditorWindow::afterScroll() {
    // With no current row (recNo below 0) the box is cleared.
    cbActive->setChecked(dataset().recNo() >= 0 && dataset().fieldByName("是否激活").asText() == "1");
}

} // namespace hestova
