// Report templates: pages of bands holding text objects, lines and pictures, in millimetres.
//
// The file is UTF-8 XML:
//   <report version="1" font="WenQuanYi Zen Hei" font-size="10">        default font of the texts
//     <page width="210" height="148" left="10" top="10" right="10" bottom="10">   paper and margins
//       <band kind="title|data|summary" height="40">                   stacked from the top margin
//         <text name="mMZ" x="0" y="0" width="40" height="7" font="..." font-size="12" bold="true"
//               italic="false" align="left|center|right" valign="top|center|bottom"
//               frame="all|none|left,top,right,bottom" frame-width="0.2" wrap="true" format="#,##0">
//           毛重 [jzjj."毛重"]</text>                                 positions relative to the band
//         <line x1="0" y1="20" x2="190" y2="20" width="0.2" style="solid|dash"/>
//         <picture name="logo" x="0" y="0" width="20" height="20" file="../pic/logo.png"/>
//       </band>
//     </page>
//   </report>
// Unknown elements or attributes are errors, so that a mistyped name is not silently ignored.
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

    bool operator==(const FontSpec&) const = default;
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

    bool operator==(const TextObject&) const = default;
};

struct LineObject {
    QPointF from, to;
    double width = 0.2; // mm
    bool dashed = false;

    bool operator==(const LineObject&) const = default;
};

// An image file, drawn scaled into its box with its aspect ratio kept.
struct PictureObject {
    QString name;
    QRectF rect;
    QString file; // absolute path

    bool operator==(const PictureObject&) const = default;
};

using ReportObject = std::variant<TextObject, LineObject, PictureObject>;

// Title: printed once at the start (fields of the first row); data: once per row;
// summary: once at the end (fields of the last row).
enum class BandKind { Title, Data, Summary };

struct Band {
    BandKind kind = BandKind::Title;
    double height = 0; // mm
    std::vector<ReportObject> objects;

    bool operator==(const Band&) const = default;
};

struct PageTemplate {
    QSizeF size{210, 297}; // mm
    QMarginsF margins{10, 10, 10, 10};
    std::vector<Band> bands;

    bool operator==(const PageTemplate&) const = default;
};

struct ReportTemplate {
    FontSpec defaultFont{QStringLiteral("WenQuanYi Zen Hei"), 10}; // of texts that name no font
    std::vector<PageTemplate> pages;

    bool operator==(const ReportTemplate&) const = default;
};

// Parses template XML; relative picture files are taken from baseFolder. Throws ReportError
// naming `source` and the line for malformed or unknown content.
ReportTemplate parseTemplate(const QByteArray& xml, const QString& source, const QString& baseFolder);

// The template as XML that parseTemplate reads back to an equal template (numbers to 0.01 mm);
// picture files are written relative to baseFolder.
QByteArray writeTemplate(const ReportTemplate& report, const QString& baseFolder);

// Writes the template to `path` through a temporary file that replaces it only when complete and
// read back as valid; on failure ReportError and the file as it was.
void saveTemplateFile(const ReportTemplate& report, const QString& path);

} // namespace zv::report
