// A template opened for design: its objects addressed by band and place, edited in millimetres.
#pragma once

#include "report/report_template.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace zv::report {

// An object of the current page: its band and its place among the band's objects.
struct ObjectRef {
    int band = -1;
    int index = -1;

    bool valid() const { return band >= 0 && index >= 0; }
    bool operator==(const ObjectRef&) const = default;
};

class TemplateDocument {
public:
    bool isOpen() const { return !content_.pages.empty(); }
    const QString& path() const { return path_; }
    bool isModified() const { return modified_; }
    const ReportTemplate& content() const { return content_; }

    // Reads and parses the file; ReportError when it cannot (the document stays as it was).
    void open(const QString& path);
    // Takes a template already loaded from `path`.
    void take(ReportTemplate content, const QString& path);
    // Writes it back to its file (see saveTemplateFile); ReportError when that fails.
    void save();

    int pageCount() const { return static_cast<int>(content_.pages.size()); }
    int pageIndex() const { return page_; }
    void setPageIndex(int index);
    const PageTemplate& page() const { return content_.pages.at(page_); }

    // The band's area on the paper (mm from the paper's corner); bands are stacked from the top margin.
    QRectF bandArea(int band) const;
    // Every object of the page in drawing order.
    std::vector<ObjectRef> objects() const;
    const ReportObject& object(ObjectRef ref) const;
    // The topmost object at a point of the paper (mm), invalid when none.
    ObjectRef objectAt(QPointF paperMm) const;
    // The area an object covers on the paper (mm); for lines the box of both ends.
    QRectF paperRect(ObjectRef ref) const;

    // Position and size in its band (mm). For lines: the first end and the offset to the second.
    QRectF geometry(ObjectRef ref) const;
    // Positions stay within the paper's corner (not negative) and boxes keep a size of at least 0.5 mm.
    void setGeometry(ObjectRef ref, const QRectF& geometry);
    void moveBy(ObjectRef ref, QPointF delta);

    // Changes the object's other properties; `change` returns false when it changed nothing.
    void edit(ObjectRef ref, const std::function<bool(ReportObject&)>& change);
    // True when another object of the template has this name (letter case ignored).
    bool nameTaken(const QString& name, ObjectRef except) const;

private:
    ReportObject& mutableObject(ObjectRef ref);

    ReportTemplate content_;
    QString path_;
    int page_ = 0;
    bool modified_ = false;
};

// The name of an object, empty for lines.
QString objectName(const ReportObject& object);

} // namespace zv::report
