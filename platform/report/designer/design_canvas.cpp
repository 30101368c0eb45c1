/*
 * Draws the template page in pixels and edits the selected object's geometry in millimetres. Paper
 * millimetres become pixels by scale_ plus a fixed border, and object geometry is relative to its
 * band's area, so drawing adds the band's top-left. A mouse press either starts a resize on the
 * grip or selects the object under the pointer and starts a move. Later moves recompute geometry
 * from what was saved at the press, snapped to gridStep, while arrow keys step from the current
 * geometry. Every edit passes through editGeometry, and documentChanged keeps selection, widget
 * size and picture cache in step with the document.
 */
#include "report/designer/design_canvas.h"

#include "forms/dialogs.h"
#include "report/report_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace zv::report {
namespace {

// The border also makes toMm return negative millimetres for clicks left of or above the paper.
constexpr double border = 12;  // px around the paper
constexpr double gripSize = 7; // px
// Millimetres per typographic point (1/72 inch), used to turn font point sizes into pixels.
constexpr double pointInMm = 25.4 / 72;

// Rounds to the nearest grid multiple: with gridStep 0.5, 3.26 mm becomes 3.5 and 3.24 becomes
// 3.0.
double snapped(double mm) {
    return std::round(mm / DesignCanvas::gridStep) * DesignCanvas::gridStep;
}

// Title, and any value outside the listed kinds, reaches the return after the switch.
const char* bandCaption(BandKind kind) {
    switch (kind) {
    case BandKind::Data:
        return "数据区";
    case BandKind::Summary:
        return "合计区";
    case BandKind::Title:
        break;
    }
    return "标题区";
}

// Horizontal values other than Center and Right mean left; vertical values other than Top and
// Bottom mean centred.
int alignment(const TextObject& text) {
    int flags = text.hAlign == HAlign::Center  ? Qt::AlignHCenter
                : text.hAlign == HAlign::Right ? Qt::AlignRight
                                               : Qt::AlignLeft;
    flags |= text.vAlign == VAlign::Top      ? Qt::AlignTop
             : text.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                             : Qt::AlignVCenter;
    if (text.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

} // namespace

DesignCanvas::DesignCanvas(TemplateDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setObjectName(QStringLiteral("canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    documentChanged();
}

void DesignCanvas::select(ObjectRef ref) {
    // Reselecting the current object repaints nothing and emits no signal.
    if (ref == selected_)
        return;
    selected_ = ref;
    update();
    emit selectionChanged();
}

void DesignCanvas::setScale(double pixelsPerMm) {
    // Limited to 1–16 px per mm; documentChanged then resizes the widget to the new scale.
    scale_ = std::clamp(pixelsPerMm, 1.0, 16.0);
    documentChanged();
}

QPointF DesignCanvas::toPixels(QPointF paperMm) const {
    return {border + paperMm.x() * scale_, border + paperMm.y() * scale_};
}

QPointF DesignCanvas::toMm(QPointF pixels) const {
    return {(pixels.x() - border) / scale_, (pixels.y() - border) / scale_};
}

QRectF DesignCanvas::pixelRect(const QRectF& paperMm) const {
    return {toPixels(paperMm.topLeft()), toPixels(paperMm.bottomRight())};
}

QRectF DesignCanvas::gripRect() const {
    if (!selected_.valid())
        return {};
    // The grip is centred on the object's bottom-right corner, moved from band-relative to paper
    // millimetres.
    const QRectF g = document_.geometry(selected_);
    const QPointF corner = toPixels(g.bottomRight() + document_.bandArea(selected_.band).topLeft());
    return {corner.x() - gripSize / 2, corner.y() - gripSize / 2, gripSize, gripSize};
}

void DesignCanvas::documentChanged() {
    // Drops a selection whose band or object index no longer exists, so later calls never index
    // past the document's vectors.
    if (selected_.valid() && (!document_.isOpen() || selected_.band >= int(document_.page().bands.size()) ||
                              selected_.index >= int(document_.page().bands[selected_.band].objects.size())))
        selected_ = {};
    if (document_.isOpen()) {
        const QSizeF paper = document_.page().size;
        // Paper size times scale plus the border on both sides, rounded up: 210 mm at scale 4
        // gives 24 + 840 = 864 px.
        setFixedSize(int(std::ceil(2 * border + paper.width() * scale_)),
                     int(std::ceil(2 * border + paper.height() * scale_)));
    } else {
        setFixedSize(0, 0);
    }
    // Emptied so each picture file is loaded again on the next paint.
    pictures_.clear();
    update();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    if (!document_.isOpen())
        return;
    const PageTemplate& page = document_.page();
    painter.fillRect(pixelRect({{0, 0}, page.size}), Qt::white);
    painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
    painter.drawRect(pixelRect(QRectF(
        QPointF(page.margins.left(), page.margins.top()),
        QPointF(page.size.width() - page.margins.right(), page.size.height() - page.margins.bottom()))));
    QFont captionFont = font();
    captionFont.setPixelSize(10);
    // Each band gets a dotted line along its bottom and its caption right-aligned in the strip
    // left of it, covering border plus left margin and ending 2 px before the band.
    for (int b = 0; b < int(page.bands.size()); ++b) {
        const QRectF area = pixelRect(document_.bandArea(b));
        painter.setPen(QPen(QColor(120, 160, 220), 1, Qt::DotLine));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        painter.setFont(captionFont);
        painter.drawText(QRectF(area.left() - border - page.margins.left() * scale_, area.top(),
                                page.margins.left() * scale_ + border - 2, 14),
                         Qt::AlignRight | Qt::AlignTop, QString::fromUtf8(bandCaption(page.bands[b].kind)));
    }
    // Objects are drawn in the document's order, so later ones cover earlier ones; the selection
    // frame and grip come last, on top.
    for (ObjectRef ref : document_.objects())
        paintObject(painter, ref);
    if (selected_.valid()) {
        painter.setPen(QPen(QColor(0, 90, 220), 1));
        painter.setBrush(Qt::NoBrush);
        // The selection frame sits 2 px outside the object on every side.
        painter.drawRect(pixelRect(document_.paperRect(selected_)).adjusted(-2, -2, 2, 2));
        painter.fillRect(gripRect(), QColor(0, 90, 220));
    }
}

void DesignCanvas::paintObject(QPainter& painter, ObjectRef ref) {
    const ReportObject& object = document_.object(ref);
    const QRectF area = pixelRect(document_.paperRect(ref));
    if (const auto* text = std::get_if<TextObject>(&object)) {
        paintText(painter, *text, area);
    } else if (const auto* line = std::get_if<LineObject>(&object)) {
        const QPointF origin = document_.bandArea(ref.band).topLeft();
        // The line's width in mm scaled to pixels, never under 1 px so thin lines stay visible.
        painter.setPen(QPen(Qt::black, std::max(1.0, line->width * scale_),
                            line->dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(toPixels(origin + line->from), toPixels(origin + line->to));
    } else if (const auto* picture = std::get_if<PictureObject>(&object)) {
        paintPicture(painter, *picture, area);
    }
}

void DesignCanvas::paintText(QPainter& painter, const TextObject& text, const QRectF& area) {
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // Frameless text gets a light dotted outline so its area can be seen; real frame sides are
    // then drawn with the black pen.
    if (text.frame == FrameNone)
        painter.drawRect(area);
    painter.setPen(QPen(Qt::black, std::max(1.0, text.frameWidth * scale_)));
    drawFrameSides(painter, area, text.frame);
    QFont font(text.font.family);
    // Points to pixels: 10 pt at scale 4 is 10 × 0.3528 × 4 ≈ 14 px, with 1 px as the least.
    font.setPixelSize(std::max(1, int(std::lround(text.font.pointSize * pointInMm * scale_))));
    font.setBold(text.font.bold);
    font.setItalic(text.font.italic);
    painter.setFont(font);
    // Grey marks the placeholder name shown below, black the object's own text.
    painter.setPen(text.text.isEmpty() ? QColor(150, 150, 150) : QColor(Qt::black));
    // An object the program fills shows its name while it has no text of its own.
    const QString shown = text.text.isEmpty() ? text.name : text.text;
    painter.drawText(area.adjusted(2, 0, -2, 0), alignment(text), shown);
}

void DesignCanvas::paintPicture(QPainter& painter, const PictureObject& picture, const QRectF& area) {
    // Images are cached by file path; a file that fails to load is cached as a null image, so it
    // is not read again until documentChanged empties the cache.
    auto it = pictures_.find(picture.file);
    if (it == pictures_.end())
        it = pictures_.insert(picture.file, QImage(picture.file));
    if (it->isNull()) {
        painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        painter.drawRect(area);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("图片 ") + picture.name);
        return;
    }
    // Scaled to fit the area with its aspect ratio kept and centred: a 200×100 image in a 50×50
    // area is drawn 50×25, 12.5 px from the top.
    const QSizeF size = QSizeF(it->size()).scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), *it);
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    forms::guard(this, [&] {
        if (!document_.isOpen() || event->button() != Qt::LeftButton)
            return;
        setFocus();
        // The grip's hit area grows by 2 px per side, so the 7 px grip takes clicks in an 11 px
        // square; mouseMoveEvent uses the same test for the resize cursor.
        if (selected_.valid() && gripRect().adjusted(-2, -2, 2, 2).contains(event->position())) {
            drag_ = Drag::Resize;
        } else {
            // Clicking empty paper clears the selection and starts no drag.
            select(document_.objectAt(toMm(event->position())));
            drag_ = selected_.valid() ? Drag::Move : Drag::None;
        }
        // Saving the press point and geometry lets each move apply the whole offset since the
        // press, so snapping never accumulates rounding between events.
        dragStartMm_ = toMm(event->position());
        if (selected_.valid())
            dragStartGeometry_ = document_.geometry(selected_);
    });
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    forms::guard(this, [&] {
        if (drag_ == Drag::None) {
            const bool overGrip =
                selected_.valid() && gripRect().adjusted(-2, -2, 2, 2).contains(event->position());
            setCursor(overGrip ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
            return;
        }
        const QPointF delta = toMm(event->position()) - dragStartMm_;
        QRectF g = dragStartGeometry_;
        // Move snaps the new top-left; resize snaps the new size and keeps the top-left. Example:
        // x 10 with a 1.3 mm offset gives 11.3, snapped to 11.5.
        if (drag_ == Drag::Move)
            g.moveTopLeft({snapped(g.x() + delta.x()), snapped(g.y() + delta.y())});
        else
            g.setSize({snapped(g.width() + delta.x()), snapped(g.height() + delta.y())});
        editGeometry(g);
    });
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    // With no drag, later moves only update the cursor.
    drag_ = Drag::None;
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
    forms::guard(this, [&] {
        QPointF step;
        switch (event->key()) {
        case Qt::Key_Left:
            step = {-1, 0};
            break;
        case Qt::Key_Right:
            step = {1, 0};
            break;
        case Qt::Key_Up:
            step = {0, -1};
            break;
        case Qt::Key_Down:
            step = {0, 1};
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        if (!selected_.valid())
            return;
        // Steps add to the current geometry without snapping, so 0.1 mm Ctrl steps can leave the
        // grid; Shift changes the size instead of the position.
        step *= (event->modifiers() & Qt::ControlModifier) ? fineStep : gridStep;
        QRectF g = document_.geometry(selected_);
        if (event->modifiers() & Qt::ShiftModifier)
            g.setSize(g.size() + QSizeF(step.x(), step.y()));
        else
            g.translate(step);
        editGeometry(g);
    });
}

// Tab and Backtab are taken here, before QWidget::event would use them to move focus, and cycle
// the selection instead.
bool DesignCanvas::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            forms::guard(this, [&] { selectNext(key == Qt::Key_Tab); });
            return true;
        }
    }
    return QWidget::event(event);
}

void DesignCanvas::selectNext(bool forward) {
    const std::vector<ObjectRef> all = document_.objects();
    if (all.empty())
        return;
    const auto at = std::find(all.begin(), all.end(), selected_);
    const int n = int(all.size());
    // With no current selection, forward starts at the first object and backward at the last;
    // otherwise the index moves by one and wraps: from 0 backward with 5 objects gives (-1+5)%5 =
    // 4.
    int index = at == all.end() ? (forward ? 0 : n - 1) : int(at - all.begin()) + (forward ? 1 : -1);
    select(all[(index + n) % n]);
}

void DesignCanvas::editGeometry(const QRectF& geometry) {
    const QRectF current = document_.geometry(selected_);
    // Unchanged geometry emits nothing, so drag moves that snap to the same grid point cause no
    // edit.
    if (geometry == current)
        return;
    // A pure position change goes through moveBy with the offset; any size change replaces the
    // whole rectangle.
    if (geometry.size() == current.size())
        document_.moveBy(selected_, geometry.topLeft() - current.topLeft());
    else
        document_.setGeometry(selected_, geometry);
    update();
    emit geometryEdited();
}

} // namespace zv::report
