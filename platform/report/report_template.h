// Report templates: pages of bands holding text objects, lines and pictures, in millimetres.
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

namespace zv::report {

struct FontSpec {
    QString family;
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
};

enum FrameSide : unsigned { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// A box of text. Its text may hold field references [dataset."column"] (or [dataset.column]),
// replaced by the value of the printed row; `format` (FormatFloat pattern) applies to numeric values.
struct TextObject {
    QString name; // empty for fixed captions
    QRectF rect;  // relative to its band
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    unsigned frame = FrameNone;
    double frameWidth = 0.2; // mm
    bool wordWrap = false;
    QString format;
    QString text;
};

struct LineObject {
    QPointF from, to;
    double width = 0.2; // mm
    bool dashed = false;
};

// An image file, drawn scaled into its box with its aspect ratio kept.
struct PictureObject {
    QString name;
    QRectF rect;
    QString file; // absolute path
};

using ReportObject = std::variant<TextObject, LineObject, PictureObject>;

// Title: printed once at the start (fields of the first row); data: once per row;
// summary: once at the end (fields of the last row).
enum class BandKind { Title, Data, Summary };

struct Band {
    BandKind kind = BandKind::Title;
    double height = 0; // mm
    std::vector<ReportObject> objects;
};

struct PageTemplate {
    QSizeF size{210, 297}; // mm
    QMarginsF margins{10, 10, 10, 10};
    std::vector<Band> bands;
};

struct ReportTemplate {
    std::vector<PageTemplate> pages;
};

// Parses template XML; relative picture files are taken from baseFolder. Throws ReportError
// naming `source` and the line for malformed or unknown content.
ReportTemplate parseTemplate(const QByteArray& xml, const QString& source, const QString& baseFolder);

} // namespace zv::report
