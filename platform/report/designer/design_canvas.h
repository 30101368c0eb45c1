// The paper of the designed template: draws the page, its bands and objects, and moves and resizes
// the selected object by mouse (dragging it or its corner grip) and keys (arrows move, Shift+arrows
// resize, Ctrl for finer steps; Tab selects the next object).
#pragma once

#include "report/designer/template_document.h"

#include <QHash>
#include <QImage>
#include <QWidget>

namespace zv::report {

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    DesignCanvas(TemplateDocument& document, QWidget* parent = nullptr);

    ObjectRef selected() const { return selected_; }
    void select(ObjectRef ref);

    // Pixels per millimetre.
    double scale() const { return scale_; }
    void setScale(double pixelsPerMm);

    QPointF toPixels(QPointF paperMm) const;
    QPointF toMm(QPointF pixels) const;
    // The grip that resizes the selected object, in pixels (empty without a selection).
    QRectF gripRect() const;

    // Call after the document was opened or changed elsewhere.
    void documentChanged();

    static constexpr double gridStep = 0.5; // mm, of mouse moves and arrow keys
    static constexpr double fineStep = 0.1; // mm, with Ctrl

signals:
    void selectionChanged();
    // The selected object was moved or resized here.
    void geometryEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Drag { None, Move, Resize };

    QRectF pixelRect(const QRectF& paperMm) const;
    void paintObject(QPainter& painter, ObjectRef ref);
    void paintText(QPainter& painter, const TextObject& text, const QRectF& area);
    void paintPicture(QPainter& painter, const PictureObject& picture, const QRectF& area);
    void selectNext(bool forward);
    void editGeometry(const QRectF& geometry);

    TemplateDocument& document_;
    ObjectRef selected_;
    double scale_ = 4;
    Drag drag_ = Drag::None;
    QPointF dragStartMm_;
    QRectF dragStartGeometry_;
    QHash<QString, QImage> pictures_;
};

} // namespace zv::report
