/*
 * Checks that installChineseTranslations makes Qt's own button texts Chinese. Also checks that the
 * dialog service's file dialogs open in the user's documents folder, not the working directory.
 */
#include "forms/dialogs.h"
#include "forms/testing/test_application.h"
#include "forms/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

namespace zv::forms {
namespace {

TEST(Translations, QtsOwnTextsAreChinese) {
    testing::testApplication();
    ASSERT_TRUE(installChineseTranslations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "取消");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), "保存");
}

// The directory a file dialog of the dialog service shows first.
QString startFolder(const std::function<void()>& open) {
    QString folder;
    // The zero timer fires inside the modal dialog's event loop, reads its folder and rejects it,
    // which lets open() return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            folder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    open();
    return folder;
}

TEST(Translations, FileDialogsStartInTheUsersDocumentsNotTheWorkingFolder) {
    testing::testApplication();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents folder. The assert then requires it
    // to differ from the working directory, or the test would prove nothing.
    if (!QDir(documents).exists())
        documents = QDir::homePath();
    ASSERT_NE(QDir(documents).absolutePath(), QDir::currentPath());
    EXPECT_EQ(startFolder([] { dialogs().openFileName(nullptr, "打开", "", "EXCEL Files|*.xls"); }),
              QDir(documents).absolutePath());
    EXPECT_EQ(startFolder([] {
                  dialogs().saveFileName(nullptr, "保存", "系统设置.xls", "EXCEL Files|*.xls", "xls");
              }),
              QDir(documents).absolutePath());
}

} // namespace
} // namespace zv::forms
