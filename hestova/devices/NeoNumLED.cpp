/*
 * Draws a row of seven-segment digits as a Qt widget. segmentPoints gives each cell's segment
 * outlines, litSegments picks the lit segments of each character, and paintEvent draws them.
 * Geometry setters accept only values that keep the segment shapes consistent, then go through
 * changed, which re-applies AutoSize (size policy, then resize to sizeHint) and repaints. Colour
 * setters only repaint, because the size does not depend on them. The size follows the length of
 * Text, so with AutoSize on a longer text makes the widget wider.
 */
#include "NeoNumLED.h"

#include <QPainter>
#include <QPolygon>

namespace hestova {

TNeoNumLED::TNeoNumLED(QWidget* parent) : QWidget(parent) {
    // Opaque painting works because paintEvent first fills the whole rect with the background. The
    // fixed policy matches AutoSize's default of true, and applyAutoSize replaces this first size
    // when the widget is shown.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(47, 38);
}

void TNeoNumLED::setOffsetX(int value) {
    if (value != offsetX_) {
        offsetX_ = value;
        changed();
    }
}

void TNeoNumLED::setOffsetY(int value) {
    if (value != offsetY_) {
        offsetY_ = value;
        changed();
    }
}

void TNeoNumLED::setWordWidth(int value) {
    // A cell must be wider than two strokes so the left and right segments do not overlap.
    if (value > 2 * thick_ && value != wordWidth_) {
        wordWidth_ = value;
        changed();
    }
}

void TNeoNumLED::setWordHeight(int value) {
    // The height must exceed four strokes minus one. Because 4 * thick is even, the parity test
    // below keeps the stored height odd, so an even value is bumped up: with thick 3, 28 becomes
    // 29.
    if (value <= 4 * thick_ - 1)
        return;
    if ((value - 4 * thick_ + 1) % 2 != 0)
        ++value;
    if (value != wordHeight_) {
        wordHeight_ = value;
        changed();
    }
}

void TNeoNumLED::setThick(int value) {
    // The new thickness is checked against the current width and height with the same rules as
    // their setters, so the three values never disagree. With an odd height the parity term holds
    // for any thickness: height 29 and thick 4 give 29 - 16 + 1 = 14.
    if (2 * value < wordWidth_ && 4 * value - 1 < wordHeight_ && (wordHeight_ - 4 * value + 1) % 2 == 0 &&
        value != thick_) {
        thick_ = value;
        changed();
    }
}

void TNeoNumLED::setSpace(int value) {
    if (value != space_) {
        space_ = value;
        changed();
    }
}

void TNeoNumLED::setText(const QString& value) {
    if (value != text_) {
        text_ = value;
        changed();
    }
}

void TNeoNumLED::setBGColor(const QColor& value) {
    if (value != bgColor_) {
        bgColor_ = value;
        // Colours do not change the size, so this repaints without re-applying AutoSize.
        update();
    }
}

void TNeoNumLED::setLightColor(const QColor& value) {
    if (value != lightColor_) {
        lightColor_ = value;
        update();
    }
}

void TNeoNumLED::setDarkColor(const QColor& value) {
    if (value != darkColor_) {
        darkColor_ = value;
        update();
    }
}

void TNeoNumLED::setAutoSize(bool value) {
    if (value != autoSize_) {
        autoSize_ = value;
        // With AutoSize on, a fixed policy makes layouts keep the hint; with it off, the layout
        // may resize the widget.
        const auto policy = value ? QSizePolicy::Fixed : QSizePolicy::Preferred;
        setSizePolicy(policy, policy);
        changed();
    }
}

QSize TNeoNumLED::autoSizeFor(int n) const {
    // The size counts n cells, n - 1 gaps and the margins on both sides. With the defaults, 6
    // cells give 6*17 + 5*4 + 2*4 = 130 wide by 2*4 + 29 = 37 high.
    return {n * wordWidth_ + (n - 1) * space_ + 2 * offsetX_, 2 * offsetY_ + wordHeight_};
}

QSize TNeoNumLED::sizeHint() const {
    return autoSizeFor(static_cast<int>(text_.size()));
}

void TNeoNumLED::applyAutoSize() {
    updateGeometry(); // a layout that holds the control takes the new hint
    if (autoSize_)
        resize(sizeHint());
}

void TNeoNumLED::changed() {
    applyAutoSize();
    update();
}

void TNeoNumLED::showEvent(QShowEvent* event) {
    // AutoSize is re-applied each time the widget is shown, so the text's size holds even if the
    // geometry changed while the widget was hidden.
    applyAutoSize();
    QWidget::showEvent(event);
}

TNeoNumLED::Segments TNeoNumLED::segmentPoints(int x, int y, int w, int h, int t) {
    // These are the rows around the middle: with h 29, m is 14 and q is 15. The upper side
    // segments end near m, the lower ones start after it, and the middle segment's tips sit on row
    // q - 1.
    const int m = (h - 1) / 2;
    const int q = (h + 1) / 2;
    auto quad = [](QPoint a, QPoint b, QPoint c, QPoint d) {
        // Four corners are padded to six points by repeating the last one, so quadrilaterals share
        // the array type of the six-point middle segment. The repeated points add no area to the
        // polygon.
        return std::array<QPoint, 6>{a, b, c, d, d, d};
    };
    Segments s;
    s[0] = quad({x + 2, y}, {x + t + 1, y + t - 1}, {x + w - t - 2, y + t - 1}, {x + w - 3, y});
    s[1] = quad({x + w - 1, y + 1}, {x + w - t, y + t}, {x + w - t, y + m - t}, {x + w - 1, y + m - 1});
    s[2] = quad({x + w - 1, y + m + 1}, {x + w - t, y + m + t}, {x + w - t, y + h - t - 1},
                {x + w - 1, y + h - 2});
    s[3] =
        quad({x + w - 3, y + h - 1}, {x + w - t - 2, y + h - t}, {x + t + 1, y + h - t}, {x + 2, y + h - 1});
    s[4] = quad({x, y + h - 2}, {x + t - 1, y + h - t - 1}, {x + t - 1, y + m + t}, {x, y + m + 1});
    s[5] = quad({x, y + m - 1}, {x + t - 1, y + m - t}, {x + t - 1, y + t}, {x, y + 1});
    // For t = 1 every point of the middle segment lies on row q - 1, giving a one-pixel line. The
    // general offsets would put its top edge at row q and its bottom edge at row q - 2.
    if (t == 1)
        s[6] = {QPoint{x + t + 1, y + q - t},   {x + 2, y + q - 1},     {x + t + 1, y + q + t - 2},
                {x + w - t - 2, y + q + t - 2}, {x + w - 3, y + q - 1}, {x + w - t - 2, y + q - t}};
    else
        s[6] = {QPoint{x + t, y + q - t + 1},   {x + 2, y + q - 1},     {x + t, y + q + t - 3},
                {x + w - t - 1, y + q + t - 3}, {x + w - 3, y + q - 1}, {x + w - t - 1, y + q - t + 1}};
    return s;
}

const char* TNeoNumLED::litSegments(QChar c) {
    static const char* const digits[] = {"012345", "12",     "01643", "01623",   "5612",
                                         "05623",  "054326", "012",   "0123456", "650123"};
    // A digit character indexes the ten-entry table by its value; '-' lights only segment 6, the
    // middle.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return digits[c.unicode() - '0'];
    if (c == QLatin1Char('-'))
        return "6";
    // Any other character lights nothing, so its cell shows only the dark segments.
    return "";
}

void TNeoNumLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), bgColor_);
    auto draw = [&](const std::array<QPoint, 6>& points, const QColor& color) {
        painter.setPen(color);
        painter.setBrush(color);
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    };
    for (qsizetype i = 0; i < text_.size(); ++i) {
        // Cells step by one width plus the gap: with the defaults the second cell starts at x = 4
        // + 17 + 4 = 25.
        const int x = offsetX_ + static_cast<int>(i) * (wordWidth_ + space_);
        const auto segments = segmentPoints(x, offsetY_, wordWidth_, wordHeight_, thick_);
        // All seven segments are drawn first in the dark colour to show the unlit cell, then the
        // lit ones are drawn over them. A colour equal to the background is skipped, since drawing
        // it would change nothing.
        if (darkColor_ != bgColor_)
            for (const auto& segment : segments)
                draw(segment, darkColor_);
        // A space shows an unlit cell. Each character from litSegments names a segment index, '0'
        // to '6'.
        if (text_[i] != QLatin1Char(' ') && lightColor_ != bgColor_)
            for (const char* d = litSegments(text_[i]); *d; ++d)
                draw(segments[static_cast<std::size_t>(*d - '0')], lightColor_);
    }
}

} // namespace hestova
