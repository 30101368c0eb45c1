/*
 * Tests colour parsing and writing, widget-kind lookup and the skin engine that sets the
 * application style sheet. parseColor reads names in any case, $ hex in 00BBGGRR order, decimals,
 * and system colours taken from the palette. colorText writes a name where one exists and hex
 * otherwise, and its output parses back to the same colour. A widget's kind comes from its class
 * unless it is set for that widget or registered again for the class.
 */
#include "forms/skin_colors.h"
#include "forms/skin_engine.h"
#include "forms/skin_names.h"
#include "forms/testing/test_application.h"
#include "forms/widget_kinds.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace zv::forms {
namespace {

class Skin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::testApplication(); }
};

TEST_F(Skin, ColourValues) {
    const QPalette palette = QApplication::palette();
    // clNone gives an invalid QColor, which is not the same as nullopt. An unknown name, an empty
    // text, bad hex digits and $7F000000 all give nullopt.
    const std::pair<const char*, std::optional<QColor>> cases[] = {
        {"clRed", QColor(255, 0, 0)},
        {"CLSKYBLUE", QColor(166, 202, 240)},
        {"$00FF8000", QColor(0, 128, 255)}, // 00BBGGRR
        {"$ff", QColor(255, 0, 0)},
        {"65280", QColor(0, 255, 0)},
        {" clNavy ", QColor(0, 0, 128)},
        {"clBtnFace", palette.color(QPalette::Button)},
        {"clWindow", palette.color(QPalette::Base)},
        {"-16777201", palette.color(QPalette::Button)}, // clBtnFace as a number
        {"$80000008", palette.color(QPalette::Text)},   // clWindowText, older form
        {"clNone", QColor()},
        {"clPink", std::nullopt},
        {"", std::nullopt},
        {"$00GG0000", std::nullopt},
        {"$7F000000", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseColor(text), expected) << text;

    const std::pair<QColor, const char*> written[] = {
        {QColor(255, 0, 0), "clRed"}, {QColor(128, 128, 128), "clGray"}, {QColor(1, 2, 3), "$00030201"}};
    for (const auto& [color, text] : written) {
        EXPECT_EQ(colorText(color), text);
        EXPECT_EQ(parseColor(colorText(color)), color);
    }
}

TEST_F(Skin, WidgetKindsByClassAndByWidget) {
    QDialog window;
    auto* frame = new QFrame(&window);
    auto* memo = new QPlainTextEdit(&window); // a frame of another kind
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    auto* date = new QDateEdit(&window);
    auto* picture = new QLabel(&window);
    setWidgetKind(picture, WidgetKind::Image);
    // QDateEdit counts as a text box, and QPlainTextEdit counts as Other although it is a frame. A
    // combo's inner line edit is Other, and setWidgetKind changes one label only.
    const std::pair<QWidget*, WidgetKind> cases[] = {
        {frame, WidgetKind::Panel},
        {memo, WidgetKind::Other},
        {combo, WidgetKind::ComboBox},
        {combo->lineEdit(), WidgetKind::Other},
        {date, WidgetKind::TextEdit},
        {new QLineEdit(&window), WidgetKind::TextEdit},
        {picture, WidgetKind::Image},
        {new QLabel(&window), WidgetKind::Label},
        {new QPushButton(&window), WidgetKind::Button},
    };
    for (const auto& [widget, kind] : cases)
        EXPECT_EQ(widgetKind(widget), kind) << widget->metaObject()->className();
    registerWidgetKind(QPlainTextEdit::staticMetaObject, WidgetKind::TextEdit);
    EXPECT_EQ(widgetKind(memo), WidgetKind::TextEdit);
    // Registers Other back so later code sees QPlainTextEdit as before.
    registerWidgetKind(QPlainTextEdit::staticMetaObject, WidgetKind::Other);
}

TEST_F(Skin, SkinNamesAndEngine) {
    QPushButton button;
    // An unknown skin name returns false. An empty name returns true and brings back the
    // application palette.
    EXPECT_FALSE(applySkinName(&button, "没有这种皮肤"));
    EXPECT_TRUE(applySkinName(&button, "Blue"));
    EXPECT_NE(button.palette(), QApplication::palette());
    EXPECT_TRUE(applySkinName(&button, ""));
    EXPECT_EQ(button.palette().color(QPalette::Button), QApplication::palette().color(QPalette::Button));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("/* a skin */ QPushButton:hover, QLabel { color: red; }\n"
               "QComboBox QAbstractItemView { color: blue; }\nQLineEdit{border:0}");
    file.close();
    SkinEngine engine;
    ASSERT_TRUE(engine.loadFromFile(file.fileName()));
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "off until switched on";
    engine.setKindSkinned(SkinnedKind::Button, false);
    engine.setKindSkinned(SkinnedKind::ComboBox, false);
    engine.setActive(true);
    // With Button and ComboBox off, the first rule keeps only its QLabel selector and the combo's
    // rule is dropped. The comment is removed, and QLineEdit{border:0} comes out as QLineEdit
    // {border:0}.
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }\nQLineEdit {border:0}\n");
    engine.setKindSkinned(SkinnedKind::Button, true);
    EXPECT_TRUE(qApp->styleSheet().startsWith("QPushButton:hover, QLabel"));
    // A file that does not exist returns false.
    EXPECT_FALSE(engine.loadFromFile(file.fileName() + ".none"));
    engine.setActive(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

} // namespace
} // namespace zv::forms
