/*
 * Turns prepared pages into drawing on a paged device such as a PDF writer, printer or preview.
 * setUpFirstPage gives the device the first page's layout before a painter is opened on it.
 * paintPages then walks the pages, giving each later page its own layout before newPage, and hands
 * every page to one PagePainter. PagePainter converts millimetres to device pixels and draws text
 * boxes, lines and pictures. Layouts have no margins, so object coordinates count from the paper
 * corner.
 */
#include "report/report_painter.h"

#include "report/report_error.h"

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace zv::report {
namespace {

// Example: a 210 × 148 mm page is wider than high, so the paper is 148 × 210 mm with landscape
// orientation. ExactMatch keeps an odd size from being replaced by a nearby standard one.
QPageLayout layoutFor(const PreparedPage& page) {
    // A landscape sheet is described by its portrait paper size turned by the orientation.
    const bool landscape = page.size.width() > page.size.height();
    const QPageSize paper(landscape ? page.size.transposed() : page.size, QPageSize::Millimeter, {},
                          QPageSize::ExactMatch);
    return QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

class PagePainter {
public:
    // The scales are device pixels per millimetre, taken from the logical DPI: at 1200 dpi one
    // millimetre is 1200 / 25.4 ≈ 47.2 pixels. They depend only on the device, so one painter
    // serves every page.
    PagePainter(QPainter& painter, const QPaintDevice& device)
        : painter_(painter), xScale_(device.logicalDpiX() / 25.4), yScale_(device.logicalDpiY() / 25.4) {}

    void paint(const PreparedPage& page) {
        for (const ReportObject& object : page.objects)
            std::visit([this](const auto& o) { draw(o); }, object);
    }

private:
    QPointF point(QPointF mm) const { return {mm.x() * xScale_, mm.y() * yScale_}; }
    QRectF rect(const QRectF& mm) const { return {point(mm.topLeft()), point(mm.bottomRight())}; }
    double width(double mm) const { return mm * xScale_; }

    // The clip is the box grown by the frame width on each side, so overflowing text is cut off
    // while a frame line centred on the box edge stays whole. save and restore keep this clip,
    // font and pen from reaching later objects. The text is inset by 0.5 mm on the left and right
    // only.
    void draw(const TextObject& text) {
        const QRectF box = rect(text.rect);
        painter_.save();
        painter_.setClipRect(box.adjusted(-width(text.frameWidth), -width(text.frameWidth),
                                          width(text.frameWidth), width(text.frameWidth)));
        QFont font(text.font.family);
        font.setPointSizeF(text.font.pointSize);
        font.setBold(text.font.bold);
        font.setItalic(text.font.italic);
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const double padding = width(0.5);
        painter_.drawText(box.adjusted(padding, 0, -padding, 0), flags(text), text.text);
        drawFrame(text, box);
        painter_.restore();
    }

    // Combines the wrap flag with exactly one horizontal and one vertical alignment flag for
    // QPainter::drawText.
    static int flags(const TextObject& text) {
        int result = text.wordWrap ? Qt::TextWordWrap : 0;
        switch (text.hAlign) {
        case HAlign::Left:
            result |= Qt::AlignLeft;
            break;
        case HAlign::Center:
            result |= Qt::AlignHCenter;
            break;
        case HAlign::Right:
            result |= Qt::AlignRight;
            break;
        }
        switch (text.vAlign) {
        case VAlign::Top:
            result |= Qt::AlignTop;
            break;
        case VAlign::Center:
            result |= Qt::AlignVCenter;
            break;
        case VAlign::Bottom:
            result |= Qt::AlignBottom;
            break;
        }
        return result;
    }

    void drawFrame(const TextObject& text, const QRectF& box) {
        if (text.frame == FrameNone)
            return;
        // The frame width is converted with the horizontal scale only, as are all pen widths.
        painter_.setPen(QPen(Qt::black, width(text.frameWidth)));
        drawFrameSides(painter_, box, text.frame);
    }

    void draw(const LineObject& line) {
        // The pen is set on every call, so a line never depends on the pen left by the previous
        // object.
        painter_.setPen(QPen(Qt::black, width(line.width), line.dashed ? Qt::DashLine : Qt::SolidLine));
        painter_.drawLine(point(line.from), point(line.to));
    }

    // A picture that cannot be read is left out: a lost logo must not stop a voucher.
    void draw(const PictureObject& picture) {
        const QImage image(picture.file);
        if (image.isNull())
            return;
        const QRectF box = rect(picture.rect);
        QSizeF size = image.size();
        // Example: a 400 × 200 image in a 100 × 100 pixel box scales to 100 × 50 and is centred,
        // which leaves 25 pixels above and below it.
        size.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter_.drawImage(target, image);
    }

    QPainter& painter_;
    double xScale_;
    double yScale_;
};

} // namespace

// Each set bit draws one side, so a frame of 9 (left and bottom) draws two lines.
void drawFrameSides(QPainter& painter, const QRectF& box, unsigned frame) {
    if (frame & FrameLeft)
        painter.drawLine(box.topLeft(), box.bottomLeft());
    if (frame & FrameTop)
        painter.drawLine(box.topLeft(), box.topRight());
    if (frame & FrameRight)
        painter.drawLine(box.topRight(), box.bottomRight());
    if (frame & FrameBottom)
        painter.drawLine(box.bottomLeft(), box.bottomRight());
}

// The device's layout is set here, before any painting. An empty report throws ReportError instead
// of giving an empty document.
void setUpFirstPage(const PreparedReport& report, QPagedPaintDevice& device) {
    if (report.pages.empty())
        throw ReportError("报表没有页面");
    device.setPageLayout(layoutFor(report.pages.front()));
}

void paintPages(const PreparedReport& report, QPagedPaintDevice& device, QPainter& painter) {
    PagePainter pagePainter(painter, device);
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        // The first page keeps the layout from setUpFirstPage. Each later page gets its own layout
        // before newPage, so pages of different sizes or orientations can follow one another.
        if (i > 0) {
            device.setPageLayout(layoutFor(report.pages[i]));
            device.newPage();
        }
        pagePainter.paint(report.pages[i]);
    }
}

} // namespace zv::report
