/*
 * Holds one parsed template together with the path it came from, the page being edited and a
 * modified flag. Objects are addressed by ObjectRef, a band and a position on the current page.
 * Geometry is stored relative to the band, and bandArea stacks the band heights from the top
 * margin to turn it into paper millimetres. Geometry changes go through setGeometry, which rounds
 * and clamps; edit sets the modified flag only when the change reports a difference.
 */
#include "report/designer/template_document.h"

#include "report/report_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace zv::report {
namespace {

constexpr double minimumSize = 0.5; // mm
constexpr double lineGrip = 1.0;    // mm around a line that still hits it

// Rounds to 0.01 mm, e.g. 12.3456 becomes 1234.56, then 1235, then 12.35. The equality checks in
// setGeometry therefore see no change for a move smaller than a hundredth.
double rounded(double mm) {
    return std::round(mm * 100) / 100;
}

} // namespace

QString objectName(const ReportObject& object) {
    if (const auto* text = std::get_if<TextObject>(&object))
        return text->name;
    if (const auto* picture = std::get_if<PictureObject>(&object))
        return picture->name;
    return {};
}

void TemplateDocument::open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(
            QStringLiteral("无法读取报表模板 %1").arg(QDir::toNativeSeparators(path)).toStdString());
    // take runs only after a successful read and parse, so an exception from either leaves the
    // content, path, page and flag as they were.
    take(parseTemplate(file.readAll(), path, QFileInfo(path).absolutePath()), path);
}

void TemplateDocument::take(ReportTemplate content, const QString& path) {
    content_ = std::move(content);
    path_ = path;
    // Every take starts again on page 0 in an unmodified state.
    page_ = 0;
    modified_ = false;
}

void TemplateDocument::save() {
    saveTemplateFile(content_, path_);
    // The flag is cleared only when saveTemplateFile returns; if it throws, the document stays
    // modified.
    modified_ = false;
}

void TemplateDocument::setPageIndex(int index) {
    // Clamps the index into the page range. With 3 pages, 5 gives 2 and -1 gives 0; with no pages
    // the upper bound is 0.
    page_ = std::clamp(index, 0, std::max(0, pageCount() - 1));
}

QRectF TemplateDocument::bandArea(int band) const {
    const PageTemplate& p = page();
    double top = p.margins.top();
    // Band i starts below the top margin plus the heights of bands 0 to i-1. For example, a margin
    // of 10 and heights of 20 and 30 put band 2 at 60 mm.
    for (int i = 0; i < band; ++i)
        top += p.bands.at(i).height;
    return {p.margins.left(), top, p.size.width() - p.margins.left() - p.margins.right(),
            p.bands.at(band).height};
}

std::vector<ObjectRef> TemplateDocument::objects() const {
    std::vector<ObjectRef> all;
    const auto& bands = page().bands;
    for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
        for (int i = 0; i < static_cast<int>(bands[b].objects.size()); ++i)
            all.push_back({b, i});
    }
    return all;
}

const ReportObject& TemplateDocument::object(ObjectRef ref) const {
    return page().bands.at(ref.band).objects.at(ref.index);
}

ReportObject& TemplateDocument::mutableObject(ObjectRef ref) {
    return content_.pages.at(page_).bands.at(ref.band).objects.at(ref.index);
}

ObjectRef TemplateDocument::objectAt(QPointF paperMm) const {
    const std::vector<ObjectRef> all = objects();
    // The search runs from the last object in drawing order, which is drawn on top, so overlapping
    // objects resolve to the topmost one.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        QRectF area = paperRect(*it);
        // A horizontal or vertical line has a box with no height or width to hit, so its box is
        // widened by lineGrip on every side.
        if (std::holds_alternative<LineObject>(object(*it)))
            area.adjust(-lineGrip, -lineGrip, lineGrip, lineGrip);
        if (area.contains(paperMm))
            return *it;
    }
    return {};
}

QRectF TemplateDocument::paperRect(ObjectRef ref) const {
    const QRectF g = geometry(ref);
    // normalized turns a line's possibly negative offset into a positive box before the box is
    // moved from band to paper coordinates.
    return g.normalized().translated(bandArea(ref.band).topLeft());
}

QRectF TemplateDocument::geometry(ObjectRef ref) const {
    return std::visit(
        [](const auto& o) -> QRectF {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, LineObject>)
                return {o.from, QSizeF(o.to.x() - o.from.x(), o.to.y() - o.from.y())};
            else
                return o.rect;
        },
        object(ref));
}

void TemplateDocument::setGeometry(ObjectRef ref, const QRectF& geometry) {
    // Negative positions are clamped to 0 before rounding.
    const double x = rounded(std::max(0.0, geometry.x()));
    const double y = rounded(std::max(0.0, geometry.y()));
    edit(ref, [&](ReportObject& object) {
        return std::visit(
            [&](auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, LineObject>) {
                    const QPointF from(x, y);
                    // Line ends are clamped to 0 but get no minimum length.
                    const QPointF to(rounded(std::max(0.0, x + geometry.width())),
                                     rounded(std::max(0.0, y + geometry.height())));
                    // The returned flag lets edit mark the document modified only on a real
                    // difference.
                    const bool changed = from != o.from || to != o.to;
                    o.from = from;
                    o.to = to;
                    return changed;
                } else {
                    // Boxes keep at least minimumSize per side, so a width of 0.2 becomes 0.5.
                    const QRectF rect(x, y, rounded(std::max(minimumSize, geometry.width())),
                                      rounded(std::max(minimumSize, geometry.height())));
                    const bool changed = rect != o.rect;
                    o.rect = rect;
                    return changed;
                }
            },
            object);
    });
}

void TemplateDocument::moveBy(ObjectRef ref, QPointF delta) {
    const QRectF g = geometry(ref);
    // A line keeps its length when pushed against the paper's edge.
    const QRectF box = g.normalized();
    // The delta is limited by the box's left and top edges, so the whole object stops at the
    // band's corner. For example, left 3 and delta -5 give -3. Without this limit, setGeometry
    // would clamp only a line's first end, and the line would change its length.
    delta.rx() = std::max(delta.x(), -box.left());
    delta.ry() = std::max(delta.y(), -box.top());
    setGeometry(ref, g.translated(delta));
}

void TemplateDocument::edit(ObjectRef ref, const std::function<bool(ReportObject&)>& change) {
    if (change(mutableObject(ref)))
        modified_ = true;
}

// Empty names never clash. Every page is searched; `except` is skipped only on the current page
// because ObjectRef carries no page. Lines have an empty name and so never match.
bool TemplateDocument::nameTaken(const QString& name, ObjectRef except) const {
    if (name.isEmpty())
        return false;
    for (int p = 0; p < pageCount(); ++p) {
        const auto& bands = content_.pages[p].bands;
        for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
            for (int i = 0; i < static_cast<int>(bands[b].objects.size()); ++i) {
                if (p == page_ && ObjectRef{b, i} == except)
                    continue;
                if (objectName(bands[b].objects[i]).compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}

} // namespace zv::report
