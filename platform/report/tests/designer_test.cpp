/*
 * Drives the report designer end to end with synthetic mouse and key events and scripted answers
 * to its message boxes and modal dialogs. It then checks the template file on disk, the Report the
 * designer was built from, the preview and the printed PDF. Each test starts from a fresh
 * temporary folder holding one template, with printing pointed at a spool folder inside it.
 * ScriptedDialogs is told ahead of time which message or modal to expect and how to answer it. A
 * pending() count of zero shows that every expected dialog actually appeared.
 */
#include "forms/testing/scripted_dialogs.h"
#include "pdf_text.h"
#include "report/designer/design_canvas.h"
#include "report/designer/object_properties.h"
#include "report/designer/report_designer.h"
#include "report/print_target.h"
#include "report/report.h"
#include "report/report_error.h"
#include "report/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv::report {
namespace {

using forms::testing::ScriptedDialogs;
using testing::HasSubstr;

// Band 0 holds four objects in this order: mCorp1 at index 0, the caption at 1, mMZ at 2 and the
// dashed line at 3. So ObjectRef{0, 2} below is mMZ, which starts at (30, 20, 40, 7) mm.
const char* voucherXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" font="WenQuanYi Zen Hei" font-size="10">
  <page width="210" height="148" left="10" top="10" right="10" bottom="10">
    <band kind="title" height="60">
      <text name="mCorp1" x="0" y="0" width="190" height="10" font-size="16" align="center"/>
      <text x="0" y="20" width="30" height="7" frame="all">毛重</text>
      <text name="mMZ" x="30" y="20" width="40" height="7" frame="all">[jzjj."毛重"]</text>
      <line x1="0" y1="40" x2="190" y2="40" style="dash"/>
    </band>
  </page>
</report>)";

class DesignerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        write("凭证.fr3", voucherXml);
        // Points printing at a spool folder inside the temporary folder so print() writes nowhere
        // else. TearDown clears the target with an empty value so later tests don't inherit it.
        setPrintTarget({{}, dir_.filePath("spool")});
    }
    void TearDown() override { setPrintTarget({}); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    void write(const QString& name, const QByteArray& content) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // A missing or unreadable file reads as an empty array, which the byte comparisons in the
        // tests then report as a mismatch.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void clickTemplate(ReportDesigner& designer, const QString& name) {
        // Matches the list entry's text exactly. The assertion fails on a missing or duplicated
        // name, but inside a void helper it returns only from the helper, so the test itself
        // carries on.
        const auto items = designer.lstTemplates->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        designer.lstTemplatesClick(items[0]);
    }

    // The object's centre and its grip on the canvas, in pixels.
    static QPointF centre(ReportDesigner& designer, ObjectRef ref) {
        // Converts the centre of the paper rectangle from millimetres to canvas pixels, so a drag
        // starts on the object at any canvas scale.
        return designer.canvas->toPixels(designer.document().paperRect(ref).center());
    }

    static void mouse(QWidget* canvas, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Presses and releases report the left button as the one that changed, while moves report
        // none. The buttons still held are passed separately, as Qt mouse events expect.
        QMouseEvent event(type, at, canvas->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }

    static void drag(QWidget* canvas, QPointF from, QPointF to) {
        mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Passes through the midpoint so the canvas receives two moves instead of going straight
        // from press to release.
        mouse(canvas, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(canvas, QEvent::MouseMove, to, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    static void key(QWidget* canvas, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(canvas, &event);
    }

    QTemporaryDir dir_;
    // Answers messages and modal dialogs in the order the tests queue them, and shown() keeps what
    // was displayed.
    ScriptedDialogs dialogs_;
    Report report_;
};

TEST_F(DesignerTest, AnEditSavedShowsInPreviewAndPrint) {
    ReportDesigner designer(report_, dir_.path());
    // With no template open yet, saving is disabled.
    EXPECT_FALSE(designer.actSave->isEnabled());
    clickTemplate(designer, "凭证.fr3");
    ASSERT_TRUE(designer.document().isOpen());
    const ObjectRef mmz{0, 2};
    // Pixels per millimetre, used to turn the millimetre offsets below into mouse distances.
    const double scale = designer.canvas->scale();

    // Mouse: pick the object and drag it 10 mm right and 5 mm down, then pull its grip 5 mm wider.
    const QPointF from = centre(designer, mmz);
    // The 0.8 px nudges put the drop slightly off 10 mm and 5 mm. Snapping pulls it back, so mMZ
    // moves from (30, 20) to (40, 25).
    drag(designer.canvas, from, from + QPointF(10 * scale + 0.8, 5 * scale - 0.8)); // snaps to the grid
    EXPECT_EQ(designer.canvas->selected(), mmz);
    EXPECT_EQ(designer.document().geometry(mmz), QRectF(40, 25, 40, 7));
    // The grip is read after the move because it follows the selected object. Dragging it 5 mm by
    // 2 mm grows 40 x 7 to 45 x 9 and leaves the position alone.
    const QPointF grip = designer.canvas->gripRect().center();
    drag(designer.canvas, grip, grip + QPointF(5 * scale, 2 * scale));
    EXPECT_EQ(designer.document().geometry(mmz), QRectF(40, 25, 45, 9));

    // Keys: arrows move by the grid, Ctrl by tenths, Shift resizes; positions stop at the corner.
    key(designer.canvas, Qt::Key_Right);
    key(designer.canvas, Qt::Key_Up, Qt::ControlModifier);
    key(designer.canvas, Qt::Key_Down, Qt::ShiftModifier);
    // Right moves x by one 0.5 mm grid step (40 to 40.5), Ctrl+Up moves y by 0.1 mm (25 to 24.9),
    // and Shift+Down grows the height by a grid step (9 to 9.5).
    EXPECT_EQ(designer.document().geometry(mmz), QRectF(40.5, 24.9, 45, 9.5));
    // The property panel reflects canvas edits straight away.
    EXPECT_EQ(designer.properties->edtLeft->value(), 40.5);
    key(designer.canvas, Qt::Key_Tab);
    // Tab follows object order within the band, so it goes from mMZ at index 2 to the line at
    // index 3.
    EXPECT_EQ(designer.canvas->selected(), (ObjectRef{0, 3})); // the line
    key(designer.canvas, Qt::Key_Tab);
    // After the last object, Tab wraps round to the first.
    EXPECT_EQ(designer.canvas->selected(), (ObjectRef{0, 0}));
    for (int i = 0; i < 3; ++i)
        key(designer.canvas, Qt::Key_Up);
    // mCorp1 already sits at (0, 0), and three Up presses leave y at 0 instead of taking it
    // negative.
    EXPECT_EQ(designer.document().geometry({0, 0}).topLeft(), QPointF(0, 0));

    // Properties of the object.
    designer.canvas->select(mmz);
    ObjectProperties& p = *designer.properties;
    EXPECT_EQ(p.edtName->text(), "mMZ");
    // Names clash regardless of letter case, since MCORP1 matches mCorp1. The rename committed by
    // editingFinished shows the expected message and the field goes back to mMZ.
    dialogs_.expectMessage("名称“MCORP1”已被其他对象使用，请换一个名称。");
    p.edtName->setText("MCORP1");
    emit p.edtName->editingFinished();
    EXPECT_EQ(p.edtName->text(), "mMZ");
    p.edtName->setText("mJZ");
    emit p.edtName->editingFinished();
    p.memText->setPlainText("核对净重 [jzjj.\"毛重\"]");
    p.edtFontSize->setValue(14);
    p.chkBold->setChecked(true);
    // Index 2 of the alignment box is what is saved as HAlign::Right below.
    p.cbxAlign->setCurrentIndex(2);
    // The caption started framed on all sides, so clearing left and top leaves FrameRight |
    // FrameBottom.
    p.chkFrameLeft->setChecked(false);
    p.chkFrameTop->setChecked(false);
    // Setting top to 30 replaces the 24.9 the keys left, while left stays at 40.5.
    p.edtTop->setValue(30);
    // The trailing asterisk marks unsaved changes and goes away after saving.
    EXPECT_EQ(designer.windowTitle(), "报表设计 - 凭证.fr3 *");
    EXPECT_EQ(read("凭证.fr3"), QByteArray(voucherXml)); // nothing written before saving

    ASSERT_TRUE(designer.saveTemplate());
    EXPECT_EQ(designer.windowTitle(), "报表设计 - 凭证.fr3");
    // Reloading from disk, instead of reading the designer's copy, proves that each edit reached
    // the file.
    Report saved;
    ASSERT_TRUE(saved.loadFromFile(path("凭证.fr3")));
    EXPECT_EQ(saved.findText("mMZ"), nullptr);
    const TextObject* edited = saved.findText("mJZ");
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->rect, QRectF(40.5, 30, 45, 9.5));
    EXPECT_EQ(edited->font.pointSize, 14);
    EXPECT_TRUE(edited->font.bold);
    EXPECT_EQ(edited->hAlign, HAlign::Right);
    EXPECT_EQ(edited->frame, unsigned(FrameRight | FrameBottom));
    EXPECT_TRUE(report_.reportTemplate() == saved.reportTemplate()); // the report holds what was designed

    // One row whose 毛重 column is 31250 fills the field reference kept in the edited text.
    saved.bindDataset("jzjj",
                      std::make_shared<RowTable>(QStringList{"毛重"}, std::vector<QStringList>{{"31250"}}));
    int previewPages = 0;
    // The expectation notes the preview's page count and returns Rejected instead of running the
    // dialog.
    dialogs_.expectModal("ReportPreview", [&](QDialog& preview) {
        previewPages = static_cast<ReportPreview&>(preview).pageCount();
        return int(QDialog::Rejected);
    });
    // The runner hands the dialog to the scripted dialogs, which call the expectation above.
    saved.preview(nullptr, [&](QDialog& d) { return forms::dialogs().runModal(d); });
    EXPECT_EQ(previewPages, 1);
    // The printed PDF shows the edited text with the field replaced by the row's value.
    EXPECT_THAT(pdfText(saved.print()).toStdString(), HasSubstr("核对净重 31250"));

    dialogs_.expectModal("ReportPreview", [](QDialog&) { return int(QDialog::Rejected); });
    // The designer's own preview action must open one more ReportPreview, and pending() at zero
    // confirms it did.
    designer.actPreview->trigger();
    EXPECT_EQ(dialogs_.pending(), 0u);
}

TEST_F(DesignerTest, ABrokenTemplateIsRefusedAndLeftAsItWas) {
    // Each content is tried in turn: a cut-off file, an unknown attribute and an empty file.
    const QByteArray broken[] = {
        "<report version=\"1\"><page width=\"210\" height=\"148\"><band height=\"10\">",      // cut off
        "<report version=\"1\"><page width=\"210\" height=\"148\" colour=\"red\"/></report>", // unknown
                                                                                              // attribute
        "",
    };
    for (const QByteArray& content : broken) {
        write("坏.fr3", content);
        // A new designer each round lists the freshly written broken file alongside the good one.
        ReportDesigner designer(report_, dir_.path());
        clickTemplate(designer, "凭证.fr3");
        designer.canvas->select({0, 1});
        // Makes the open template modified before the broken one is clicked.
        designer.properties->memText->setPlainText("净重");

        // The message is queued with an empty text, and its actual content is checked through
        // shown() instead.
        dialogs_.expectMessage({});
        clickTemplate(designer, "坏.fr3");
        ASSERT_EQ(dialogs_.pending(), 0u);
        EXPECT_THAT(dialogs_.shown().back().text.toStdString(), HasSubstr("坏.fr3"));
        // The message names the broken file and carries the same line marker that parse errors
        // use.
        EXPECT_THAT(dialogs_.shown().back().text.toStdString(), HasSubstr("行有误"));
        // The open template and its edit stay; saving writes only to its own file.
        EXPECT_EQ(QFileInfo(designer.document().path()).fileName(), "凭证.fr3");
        EXPECT_TRUE(designer.document().isModified());
        // Saving goes to 凭证.fr3, and the broken file's bytes must still be exactly as written.
        ASSERT_TRUE(designer.saveTemplate());
        EXPECT_EQ(read("坏.fr3"), content);
        // Restores the good template, which the save just changed, before the next round.
        write("凭证.fr3", voucherXml);
    }

    // A report holding a broken template: the designer reports it and has nothing to save.
    report_.setTemplate(Report().reportTemplate(), {});
    write("坏.fr3", broken[0]);
    // A malformed file throws, whereas a missing file only makes loadFromFile return false.
    ASSERT_THROW(report_.loadFromFile(path("坏.fr3")), ReportError);
    // One message is expected while the designer is built from that report.
    dialogs_.expectMessage({});
    ReportDesigner designer(report_, dir_.path());
    // The designer opens nothing, cannot save, and leaves the broken file untouched.
    EXPECT_FALSE(designer.document().isOpen());
    EXPECT_FALSE(designer.actSave->isEnabled());
    EXPECT_EQ(read("坏.fr3"), broken[0]);
}

TEST_F(DesignerTest, UnsavedEditsAreSavedOrDroppedOnlyAsTheUserAnswers) {
    // answer is the reply given to the save question, and closes and saved are what should follow
    // from it.
    struct Case {
        int answer;
        bool closes;
        bool saved;
    };
    for (const Case& c : {Case{forms::IDCANCEL, false, false}, Case{forms::IDNO, true, false},
                          Case{forms::IDYES, true, true}}) {
        // Each case rewrites the template because the IDYES case changes it.
        write("凭证.fr3", voucherXml);
        ReportDesigner designer(report_, dir_.path());
        clickTemplate(designer, "凭证.fr3");
        designer.canvas->select({0, 1});
        // One Down press moves the caption by a grid step, which makes the template modified.
        key(designer.canvas, Qt::Key_Down);
        bool closed = false;
        // The dialog's rejected signal is what counts as closing here.
        QObject::connect(&designer, &QDialog::rejected, [&] { closed = true; });
        // The question names the template, and the scripted answer decides the outcome.
        dialogs_.expectMessage("报表模板“凭证.fr3”已修改，是否保存？", c.answer);
        designer.actClose->trigger();
        EXPECT_EQ(closed, c.closes) << c.answer;
        // The file differs from the original only when the answer was to save.
        EXPECT_EQ(read("凭证.fr3") != QByteArray(voucherXml), c.saved) << c.answer;
    }
    // Every queued question was actually asked.
    EXPECT_EQ(dialogs_.pending(), 0u);
}

} // namespace
} // namespace zv::report
