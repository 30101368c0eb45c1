/*
 * Tests how skins reach windows. ApplyFormSkin reads the skin name from [设置] skn and applies the
 * keys of [skn<name>] to widgets by kind. ApplySkin does the same for the older scheme of [设置]
 * skin and [skin<n>]. LoadSkinFile switches the style sheet engine sd1 on from a .skn file,
 * openWindow skins each window unless its action carries NoSkin, and TfmSkn writes the keys back.
 * Colours are written as cl names, decimal numbers or $00BBGGRR: 255 is red, 16711680 (0xFF0000)
 * is blue, and QColor(1,2,3) is written as $00030201.
 */
#include "HestovaEnvironment.h"
#include "RibbonActions.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmSkn.h"
#include "TfmWait.h"
#include "WindowOpener.h"
#include "data/dataset.h"
#include "forms/color_box.h"
#include "forms/empty_text.h"
#include "forms/field_links.h"
#include "forms/skin_engine.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using zv::forms::testing::ScriptedDialogs;

// A window with a widget of every kind the skins address.
class KindsWindow : public QDialog {
public:
    // Widgets are told apart by kind and object name; edtfocus differs from edtName only in its
    // name, yet only it gets size 22 from ApplySkin. The two bound edits and the bound combo read
    // the record's fields.
    explicit KindsWindow(zv::data::Dataset& record) {
        for (const char* name : {"Image1", "Image2", "Image3"}) {
            auto* image = add<QLabel>(name);
            zv::forms::setWidgetKind(image, zv::forms::WidgetKind::Image);
            images.push_back(image);
        }
        grid = add<QTableView>("dbgrid1");
        // Two columns and no rows leave the grid empty.
        grid->setModel(new QStandardItemModel(0, 2, grid));
        edit = add<QLineEdit>("edtName");
        edit->setText("张三");
        readOnly = add<QLineEdit>("edtRead");
        readOnly->setReadOnly(true);
        focus = add<QLineEdit>("edtfocus");
        dataEdit = add<QLineEdit>("cxDBTextEdit1");
        zv::forms::bindLineEdit(dataEdit, record, "content");
        maskEdit = add<QLineEdit>("cxDBMaskEdit1");
        maskEdit->setInputMask("0000");
        zv::forms::bindLineEdit(maskEdit, record, "code");
        dataCombo = add<QComboBox>("cxDBComboBox1");
        zv::forms::bindComboBox(dataCombo, record, "content");
        combo = add<QComboBox>("cbxType");
        group = add<QGroupBox>("GroupBox1");
        button = add<QPushButton>("bbnOK");
        panel = add<QFrame>("Panel1");
        label = add<QLabel>("Label1");
    }

    // Each widget has the window as its parent, so it is deleted together with the window.
    template <typename Widget>
    Widget* add(const char* name) {
        auto* widget = new Widget(this);
        widget->setObjectName(name);
        return widget;
    }

    std::vector<QLabel*> images;
    QTableView* grid;
    QLineEdit *edit, *readOnly, *focus, *dataEdit, *maskEdit;
    QComboBox *dataCombo, *combo;
    QGroupBox* group;
    QPushButton* button;
    QFrame* panel;
    QLabel* label;
};

QColor color(const QWidget* widget, QPalette::ColorRole role) {
    return widget->palette().color(role);
}

class Skins : public ::testing::Test {
protected:
    // The pictures folder and the green 8 by 8 bg.png are what every backPic key here names.
    Skins() {
        env.connect();
        record.open("select code, content from sysvexo where code=1004");
        QDir(env.programFolder()).mkpath("qz/pic");
        QDir(env.programFolder()).mkpath("qz/skn");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(QDir(env.programFolder()).filePath("qz/pic/bg.png"));
    }

    // Keys are written one by one, and keys not listed keep their earlier values;
    // FormSkinEdgeCases and the skin file test rely on this.
    void writeSection(const QString& section, const std::vector<std::pair<const char*, const char*>>& keys) {
        for (const auto& [key, value] : keys)
            env.writeIni(section, key, value);
    }
    void writeSkinFile(const QString& name, const QByteArray& sheet) {
        QFile file(QDir(env.programFolder()).filePath("qz/skn/" + name + ".skn"));
        file.open(QIODevice::WriteOnly);
        file.write(sheet);
    }

    hestova::testing::HestovaEnvironment env;
    // Declared after env, so it is built once the environment exists; it is opened in the
    // constructor after connect.
    zv::data::Dataset record{DM->ado};
    ScriptedDialogs dialogs;
};

// eventGrid sets the grid's base colour and oddGrid the alternate colour, which also switches
// alternating rows on. textEdit colours plain and bound edits and combos alike. backEditRead
// reaches only the read-only edit. backPan fills the group and the panel with the application's
// button colour, while the label gets that colour without fill, so it is never painted.
TEST_F(Skins, FormSkinGivesEachKindItsKeys) {
    env.writeIni("设置", "skn", "演示");
    writeSection("skn演示", {{"fontSize", "12"},
                             {"backPic", "bg.png"},
                             {"btnSkn", "Windows"},
                             {"gridSkn", "Windows"},
                             {"eventGrid", "clYellow"},
                             {"oddGrid", "$00FF0000"},
                             {"headGrid", "clRed"},
                             {"NoDataGrid", "没有数据"},
                             {"textEdit", "255"},
                             {"backEditRead", "clSilver"},
                             {"borderGroup", "clNavy"},
                             {"fontLbl", "16711680"},
                             {"backPan", "clBtnFace"}});
    KindsWindow window(record);
    fmMain->ApplyFormSkin(&window);

    for (QLabel* image : window.images)
        EXPECT_FALSE(image->pixmap().isNull()) << image->objectName().toStdString();
    EXPECT_EQ(window.font().pointSize(), 12);
    EXPECT_EQ(color(window.grid, QPalette::Base), QColor(Qt::yellow));
    EXPECT_EQ(color(window.grid, QPalette::AlternateBase), QColor(Qt::blue));
    EXPECT_TRUE(window.grid->alternatingRowColors());
    EXPECT_TRUE(window.grid->horizontalHeader()->styleSheet().contains("#ff0000"));
    EXPECT_TRUE(window.grid->verticalHeader()->styleSheet().contains("#ff0000"));
    EXPECT_EQ(zv::forms::emptyText(window.grid), "没有数据");
    EXPECT_EQ(window.grid->font().pointSize(), 12);
    EXPECT_EQ(window.grid->style()->name(), "windows");
    for (QWidget* edit : {static_cast<QWidget*>(window.edit), static_cast<QWidget*>(window.dataEdit),
                          static_cast<QWidget*>(window.maskEdit), static_cast<QWidget*>(window.combo),
                          static_cast<QWidget*>(window.dataCombo)}) {
        EXPECT_EQ(color(edit, QPalette::Text), QColor(Qt::red)) << edit->objectName().toStdString();
        EXPECT_EQ(edit->font().pointSize(), 12) << edit->objectName().toStdString();
    }
    EXPECT_EQ(color(window.readOnly, QPalette::Base), QColor(192, 192, 192));
    EXPECT_NE(color(window.edit, QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(window.button->style()->name(), "windows");
    EXPECT_TRUE(window.group->styleSheet().contains("#000080"));
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* filled : {static_cast<QWidget*>(window.group), static_cast<QWidget*>(window.panel)}) {
        EXPECT_EQ(color(filled, QPalette::Window), buttonFace);
        EXPECT_TRUE(filled->autoFillBackground());
    }
    EXPECT_EQ(color(window.label, QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(color(window.label, QPalette::Window), buttonFace);
    EXPECT_FALSE(window.label->autoFillBackground());
}

// The window's own palette (button white, window 1,2,3) shows what is inherited and what the skin
// sets.
TEST_F(Skins, FormSkinEdgeCases) {
    KindsWindow window(record);
    window.setPalette(QPalette(Qt::white, QColor(1, 2, 3)));
    QPalette own = window.label->palette();
    own.setColor(QPalette::Window, QColor(9, 9, 9));
    window.label->setPalette(own);
    const int fontSize = window.edit->font().pointSize();
    const QColor text = color(window.edit, QPalette::Text);

    // No skin name means nothing changes, so no picture is loaded and the panel is not filled.
    fmMain->ApplyFormSkin(&window); // [设置] skn empty: nothing changes
    EXPECT_TRUE(window.images[0]->pixmap().isNull());
    EXPECT_FALSE(window.panel->autoFillBackground());

    env.writeIni("设置", "skn", "x");
    // A size of "0" or a size that is not a number leaves the font alone; an empty backPan still
    // turns the group's fill on with the colour it inherits, while the label's own colour is kept.
    for (const char* size : {"0", "大"}) {
        writeSection("sknx", {{"fontSize", size}, {"backPan", ""}, {"textEdit", "clPink"}});
        fmMain->ApplyFormSkin(&window);
        EXPECT_EQ(window.edit->font().pointSize(), fontSize) << size;
    }
    EXPECT_EQ(color(window.label, QPalette::Window), QColor(9, 9, 9));
    EXPECT_EQ(color(window.group, QPalette::Window), QColor(1, 2, 3));
    EXPECT_TRUE(window.group->autoFillBackground());
    EXPECT_EQ(color(window.edit, QPalette::Text), text) << "not a colour: left as designed";

    // Without qz.ini the skin reports the missing file instead of applying anything.
    QFile::remove(QDir(env.programFolder()).filePath("qz/qz.ini"));
    dialogs.expectMessage("没有发现文件qz.ini文件，请检查您程序所在的位置!");
    fmMain->ApplyFormSkin(&window);
}

// The counter is static because a message handler must be a plain function pointer, so the lambda
// cannot capture. Two applications of the same unknown colour must log only once in the
// hestova.skin category.
TEST_F(Skins, UnknownColourIsLoggedOnce) {
    static int logged = 0;
    logged = 0;
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString&) {
            if (QByteArray(context.category) == "hestova.skin")
                ++logged;
        });
    env.writeIni("设置", "skn", "y");
    writeSection("skny", {{"fontLbl", "淡紫"}});
    KindsWindow window(record);
    fmMain->ApplyFormSkin(&window);
    fmMain->ApplyFormSkin(&window);
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged, 1);
}

// In the older scheme, borderEdit becomes a 1px border on the plain, bound and masked edits, and
// backBtn and fontBtnHot become button style rules. DBcomboxSkin styles only the bound combo, and
// headGrid reaches only the horizontal header.
TEST_F(Skins, ColourSchemeOfTheOlderSections) {
    env.writeIni("设置", "skin", "2");
    writeSection("skin2", {{"backPic", "bg.png"},
                           {"borderEdit", "clRed"},
                           {"backEdit", "clWhite"},
                           {"backEditRead", "clSilver"},
                           {"backBtn", "clNavy"},
                           {"fontBtnHot", "clYellow"},
                           {"DBcomboxSkin", "Windows"},
                           {"eventGrid", "clAqua"},
                           {"headGrid", "clLime"},
                           {"borderGroup", "clGreen"},
                           {"fontLbl", "clMaroon"},
                           {"backPan", "clTeal"}});
    KindsWindow window(record);
    fmWait->ApplySkin(&window);

    for (QLabel* image : window.images)
        EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(window.edit->text(), "张三") << "plain edits keep their text";
    EXPECT_EQ(color(window.edit, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(color(window.readOnly, QPalette::Base), QColor(192, 192, 192));
    for (QWidget* bordered : {static_cast<QWidget*>(window.edit), static_cast<QWidget*>(window.dataEdit),
                              static_cast<QWidget*>(window.maskEdit)})
        EXPECT_TRUE(bordered->styleSheet().contains("border: 1px solid #ff0000"))
            << bordered->objectName().toStdString();
    EXPECT_EQ(window.focus->font().pointSize(), 22);
    EXPECT_NE(window.edit->font().pointSize(), 22);
    EXPECT_TRUE(window.button->styleSheet().contains("QPushButton { background-color: #000080; }"));
    EXPECT_TRUE(window.button->styleSheet().contains("QPushButton:hover { color: #ffff00; }"));
    EXPECT_EQ(window.dataCombo->style()->name(), "windows");
    EXPECT_NE(window.combo->style()->name(), "windows");
    EXPECT_EQ(color(window.grid, QPalette::Base), QColor(Qt::cyan));
    EXPECT_TRUE(window.grid->horizontalHeader()->styleSheet().contains("#00ff00"));
    EXPECT_TRUE(window.grid->verticalHeader()->styleSheet().isEmpty());
    EXPECT_TRUE(window.group->styleSheet().contains("#008000"));
    EXPECT_EQ(color(window.label, QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(color(window.panel, QPalette::Window), QColor(0, 128, 128));

    // Skin "0" means no skin at all, so no picture is set.
    env.writeIni("设置", "skin", "0");
    KindsWindow plain(record);
    fmWait->ApplySkin(&plain);
    EXPECT_TRUE(plain.images[0]->pixmap().isNull());
}

// The engine needs a skin name and an existing sknfile. With button and scrollbar switched on but
// combox off, QComboBox is taken out of the shared selector while QDialog stays. loadskn is kept
// from the first write, and switching the engine off clears the application sheet.
TEST_F(Skins, SkinFileSwitchesTheEngineOnForTheKindsMarked) {
    writeSkinFile("蓝色", "QPushButton { color: red; }\nQComboBox, QDialog { color: blue; }\n"
                          "QScrollBar:vertical { width: 9px; }\n");
    fmMain->LoadSkinFile();
    EXPECT_FALSE(fmMain->sd1->active()) << "[设置] skn empty";

    env.writeIni("设置", "skn", "蓝色");
    writeSection("skn蓝色", {{"loadskn", "1"}, {"sknfile", "没有"}});
    fmMain->LoadSkinFile();
    EXPECT_FALSE(fmMain->sd1->active()) << "missing skin file";

    writeSection("skn蓝色", {{"sknfile", "蓝色"}, {"button", "1"}, {"combox", "0"}, {"scrollbar", "1"}});
    fmMain->LoadSkinFile();
    EXPECT_TRUE(fmMain->sd1->active());
    EXPECT_EQ(qApp->styleSheet(), "QPushButton { color: red; }\nQDialog { color: blue; }\n"
                                  "QScrollBar:vertical { width: 9px; }\n");
    fmMain->sd1->setActive(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(Skins, EveryOpenedWindowTakesTheSkinUnlessItsActionSaysNot) {
    env.writeIni("设置", "skn", "z");
    writeSection("sknz", {{"backPan", "clRed"}});
    // The factory builds a KindsWindow on the fixture's record; openWindow shows it modally, so
    // the panel colour is read inside the scripted dialog.
    hestova::registerWindow("TfmKinds",
                            [this](QWidget*, int) { return std::make_unique<KindsWindow>(record); });
    for (const unsigned flags : {unsigned(hestova::NoFlags), unsigned(hestova::NoSkin)}) {
        const hestova::RibbonAction action{"actKinds", "", "", "", "", "", "TfmKinds", "", "", flags};
        QColor panel;
        dialogs.expectModal("", [&](QDialog& shown) {
            panel = color(static_cast<KindsWindow&>(shown).panel, QPalette::Window);
            return 0;
        });
        hestova::openWindow(action, fmMain);
        EXPECT_EQ(panel == QColor(Qt::red), flags == hestova::NoFlags) << flags;
    }
}

// The editor lists both .skn files, selects the stored name and shows the stored values. The
// scripted file, colour and message dialogs answer the picture button, the grid colour and the
// save.
TEST_F(Skins, EditorWritesItsKeys) {
    writeSkinFile("蓝色", "QPushButton { color: red; }\n");
    writeSkinFile("银灰", "");
    env.writeIni("设置", "skn", "蓝色");
    writeSection("skn蓝色", {{"backPan", "clRed"}, {"btnSkn", "Fusion"}});
    TfmSkn window;
    window.show();
    EXPECT_EQ(window.cbxSkn->count(), 2);
    EXPECT_EQ(window.cbxSkn->currentText(), "蓝色");
    EXPECT_EQ(window.cbxBtn->currentText(), "Fusion");
    EXPECT_EQ(window.ColorPan->color(), QColor(Qt::red));

    const QString picture = QDir(env.programFolder()).filePath("qz/pic/bg.png");
    dialogs.expectOpenFile(picture).expectColor(QColor(1, 2, 3)).expectMessage("保存成功！");
    window.cxButton3Click();
    window.chooseColor(window.colorGrid);
    window.cbxCBX->setCurrentText("Fusion");
    window.cbxBtn->setCurrentText("缺省");
    window.cbPan->setChecked(true);
    window.cbGrid->setChecked(true);
    window.cxButton1Click();
    EXPECT_TRUE(fmMain->sd1->active());
    // The default button choice is stored as an empty btnSkn, and the picked colour (1,2,3) is
    // stored as $00030201.
    const std::pair<const char*, QString> written[] =
        {
            {"combox", "0"},          {"comboxSkn", "Fusion"}, {"button", "1"},
            {"btnSkn", ""},           {"panel", "0"},          {"backpan", "clRed"},
            {"oddGrid", "$00030201"}, {"backPic", picture},    {"fontLBL", ""}, // not ticked: not written
        };
    for (const auto& [key, value] : written)
        EXPECT_EQ(env.readIni("skn蓝色", key), value) << key;
    EXPECT_EQ(env.readIni("设置", "skn"), "蓝色");

    // Saved again without picking a picture: the background picture goes.
    TfmSkn again;
    again.show();
    dialogs.expectMessage("保存成功！");
    again.cxButton1Click();
    EXPECT_EQ(env.readIni("skn蓝色", "backPic"), "");
    // The engine is switched off so that its style sheet does not stay on the application for
    // later tests.
    fmMain->sd1->setActive(false);
}

} // namespace
