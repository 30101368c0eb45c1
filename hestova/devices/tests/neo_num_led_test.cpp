/*
 * Tests for TNeoNumLED, a seven-segment display widget. Most tests render the widget into an image
 * and sample one point inside each segment of a cell, so they depend on the default cell geometry
 * and on a cell pitch of 21 pixels. Other tests check the default colours and size, auto-sizing on
 * its own and inside a layout, the limits the Thick, WordWidth and WordHeight setters enforce, and
 * the static segmentPoints geometry.
 */
#include "NeoNumLED.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace hestova {
namespace {

// A point inside each segment of a default cell (17 x 29, thickness 3) at origin (4, 4).
const QPoint segmentCentre[7] = {{12, 5}, {19, 11}, {19, 25}, {12, 31}, {5, 25}, {5, 11}, {12, 18}};

class NeoNumLEDTest : public testing::Test {
protected:
    QImage render() {
        QImage image(led.size(), QImage::Format_RGB32);
        led.render(&image);
        return image;
    }
    // The lit state of every segment of cell `cell`: 'L' lit, 'D' dark, 'B' background.
    std::string cellState(const QImage& image, int cell) {
        std::string state;
        // Each cell is sampled 21 pixels further right than the last; the AutoSize widths, for
        // example 4 + 6 x 21 = 130, confirm that pitch.
        for (const auto& p : segmentCentre) {
            const QColor c = image.pixelColor(p + QPoint(cell * 21, 0));
            // The background colour is compared first, so a segment colour set equal to the
            // background reads 'B'; a pixel matching none of the three colours reads '?'.
            state += c == led.BGColor()      ? 'B'
                     : c == led.LightColor() ? 'L'
                     : c == led.DarkColor()  ? 'D'
                                             : '?';
        }
        return state;
    }

    TNeoNumLED led;
};

TEST_F(NeoNumLEDTest, NewControlDefaults) {
    EXPECT_EQ(led.size(), QSize(47, 38));
    EXPECT_EQ(led.Text(), "00");
    EXPECT_EQ(led.BGColor(), QColor(0x4A, 0x42, 0x4A));
    EXPECT_EQ(led.LightColor(), QColor(0xF7, 0xFF, 0x00));
    EXPECT_EQ(led.DarkColor(), QColor(0x63, 0x63, 0x63));
    EXPECT_TRUE(led.AutoSize());
}

TEST_F(NeoNumLEDTest, CharactersLightTheirSegments) {
    // Each character takes a cell, '+' and '.' included: cells 0 to 15 hold 8, 1, -, space, space,
    // +, ., 0, 3, 4, 5, 6, 0, 2, 7, 9, and cells 4 and 12 are not checked. The seven letters of
    // each state follow the sample points: top, upper right, lower right, bottom, lower left,
    // upper left, middle.
    led.setText("81-  +.034560279");
    const QImage image = render();
    EXPECT_EQ(cellState(image, 0), "LLLLLLL");  // 8
    EXPECT_EQ(cellState(image, 1), "DLLDDDD");  // 1
    EXPECT_EQ(cellState(image, 2), "DDDDDDL");  // -
    EXPECT_EQ(cellState(image, 3), "DDDDDDD");  // space
    EXPECT_EQ(cellState(image, 5), "DDDDDDD");  // plus sign: dark only
    EXPECT_EQ(cellState(image, 6), "DDDDDDD");  // decimal point: dark only
    EXPECT_EQ(cellState(image, 7), "LLLLLLD");  // leading zero is drawn
    EXPECT_EQ(cellState(image, 8), "LLLLDDL");  // 3
    EXPECT_EQ(cellState(image, 9), "DLLDDLL");  // 4
    EXPECT_EQ(cellState(image, 10), "LDLLDLL"); // 5
    EXPECT_EQ(cellState(image, 11), "LDLLLLL"); // 6
    EXPECT_EQ(cellState(image, 13), "LLDLLDL"); // 2
    EXPECT_EQ(cellState(image, 14), "LLLDDDD"); // 7
    EXPECT_EQ(cellState(image, 15), "LLLLDLL"); // 9
}

TEST_F(NeoNumLEDTest, ColoursEqualToTheBackgroundDisappear) {
    led.setText("81");
    led.setDarkColor(led.BGColor());
    // With the dark colour equal to the background, the five unlit segments of '1' read as
    // background.
    EXPECT_EQ(cellState(render(), 1), "BLLBBBB");
    led.setLightColor(led.BGColor());
    EXPECT_EQ(cellState(render(), 0), "BBBBBBB");
}

TEST_F(NeoNumLEDTest, AutoSize) {
    led.setText("000000");
    // Auto-sized width is 4 + 21 per character: 4 + 6 x 21 = 130. An empty text leaves only the 4.
    EXPECT_EQ(led.size(), QSize(130, 37));
    led.setText("");
    EXPECT_EQ(led.size(), QSize(4, 37)); // 2 x OffsetX - Space
    // While AutoSize is off, setText keeps the current size, even for ten characters.
    led.setAutoSize(false);
    led.setText("0000000000");
    EXPECT_EQ(led.size(), QSize(4, 37));
    led.setAutoSize(true);
    // Turning AutoSize back on resizes at once to the current text: 4 + 10 x 21 = 214.
    EXPECT_EQ(led.size(), QSize(214, 37));
}

// In a layout the control keeps the size of its text, whatever the size of its window.
TEST(NeoNumLEDLayout, AutoSizeHoldsInALayout) {
    QWidget window;
    auto* layout = new QGridLayout(&window);
    auto* led = new TNeoNumLED;
    led->setText("000000");
    layout->addWidget(led, 0, 0);
    layout->addWidget(new QLineEdit, 0, 1);
    layout->addWidget(new QPlainTextEdit, 1, 0, 1, 2);
    window.show();
    auto settle = [&](QSize windowSize) {
        window.resize(windowSize);
        QApplication::processEvents();
        layout->activate();
        return led->size();
    };
    // Windows both narrower and wider than the control leave it at 130 x 37, so the layout neither
    // stretches nor shrinks it.
    for (QSize size : {QSize(800, 600), QSize(300, 200), QSize(1600, 1000), QSize(90, 60)})
        EXPECT_EQ(settle(size), QSize(130, 37)) << size.width() << "x" << size.height();
    led->setText("0034560");
    // Seven characters give 4 + 7 x 21 = 151, and two give 46, with the window size unchanged.
    EXPECT_EQ(settle(QSize(700, 500)), QSize(151, 37));
    led->setText("12");
    EXPECT_EQ(settle(QSize(700, 500)), QSize(46, 37));
}

TEST_F(NeoNumLEDTest, SetterRules) {
    struct Case {
        const char* property;
        int value, expected;
    };
    const Case cases[] = {
        {"Thick", 7, 7},        {"Thick", 8, 3},      // 4 x 8 - 1 = 31 is not below 29
        {"Thick", 2, 2},        {"WordWidth", 6, 17}, // not above 2 x 3
        {"WordWidth", 7, 7},    {"WordHeight", 30, 31}, {"WordHeight", 11, 29}, // not above 4 x 3 - 1
        {"WordHeight", 13, 13},
    };
    // A fresh control for each case, so every setter is judged against the default cell of 17 x 29
    // with thickness 3. A rejected value leaves the default: Thick 8 stays 3, WordWidth 6 stays 17
    // and WordHeight 11 stays 29. An even WordHeight of 30 is expected to come back as 31.
    for (const auto& c : cases) {
        TNeoNumLED fresh;
        fresh.setProperty(c.property, c.value);
        EXPECT_EQ(fresh.property(c.property).toInt(), c.expected) << c.property << "=" << c.value;
    }
}

TEST(NeoNumLEDGeometry, MiddleSegmentOfThicknessOne) {
    // At thickness 1 the middle segment collapses to a line: its first and fourth points share row
    // 14, running from x 2 to x 14.
    const auto s = TNeoNumLED::segmentPoints(0, 0, 17, 29, 1);
    EXPECT_EQ(s[6][0], QPoint(2, 14));
    EXPECT_EQ(s[6][3], QPoint(14, 14)); // a line
    // The same cell at origin (10, 20) with thickness 3 moves every point by the origin: the
    // middle segment then starts at (13, 33).
    const auto thick = TNeoNumLED::segmentPoints(10, 20, 17, 29, 3);
    EXPECT_EQ(thick[6][0], QPoint(13, 33));
    EXPECT_EQ(thick[0][5], QPoint(24, 20)); // last corner repeated
}

} // namespace
} // namespace hestova
