// Writing templates in the format parseTemplate reads.
#include "report/report_error.h"
#include "report/report_template.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cmath>

namespace zv::report {
namespace {

// Rounds to 0.01 and writes up to 12 significant digits, so usual sizes appear without an
// exponent. Examples: 12.345 → 12.35, 0.2 → "0.2", 210 → "210".
QString number(double value) {
    return QString::number(std::round(value * 100) / 100, 'g', 12);
}

// Title, and any value that is not one of the three kinds, is written as title.
const char* bandKind(BandKind kind) {
    switch (kind) {
    case BandKind::Data:
        return "data";
    case BandKind::Summary:
        return "summary";
    case BandKind::Title:
        break;
    }
    return "title";
}

QString frameText(unsigned frame) {
    constexpr unsigned all = FrameLeft | FrameTop | FrameRight | FrameBottom;
    // All four bits give "all"; otherwise the sides are listed, so 5 gives "left,right". Bits
    // beyond the four are ignored.
    if ((frame & all) == all)
        return QStringLiteral("all");
    QStringList sides;
    for (const auto& [side, word] : {std::pair{FrameLeft, "left"}, std::pair{FrameTop, "top"},
                                     std::pair{FrameRight, "right"}, std::pair{FrameBottom, "bottom"}}) {
        if (frame & side)
            sides << QString::fromLatin1(word);
    }
    return sides.join(u',');
}

class Writer {
public:
    Writer(QByteArray& out, const ReportTemplate& report, const QString& baseFolder)
        : xml_(&out), report_(report), baseFolder_(baseFolder) {
        // Indentation only changes the layout of the file; parseTemplate reads it the same way.
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(2);
    }

    void write() {
        xml_.writeStartDocument();
        xml_.writeStartElement("report");
        xml_.writeAttribute("version", "1");
        xml_.writeAttribute("font", report_.defaultFont.family);
        xml_.writeAttribute("font-size", number(report_.defaultFont.pointSize));
        // Page attributes are always written in full, because parseTemplate requires width and
        // height.
        for (const PageTemplate& page : report_.pages)
            writePage(page);
        xml_.writeEndElement();
        xml_.writeEndDocument();
    }

private:
    void writePage(const PageTemplate& page) {
        xml_.writeStartElement("page");
        attribute("width", page.size.width());
        attribute("height", page.size.height());
        attribute("left", page.margins.left());
        attribute("top", page.margins.top());
        attribute("right", page.margins.right());
        attribute("bottom", page.margins.bottom());
        for (const Band& band : page.bands) {
            xml_.writeStartElement("band");
            xml_.writeAttribute("kind", bandKind(band.kind));
            attribute("height", band.height);
            for (const ReportObject& object : band.objects)
                std::visit([this](const auto& o) { writeObject(o); }, object);
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    void writeObject(const TextObject& t) {
        // An empty text becomes a self-closing element, so only the other branch needs
        // writeEndElement, at the end.
        if (t.text.isEmpty())
            xml_.writeEmptyElement("text");
        else
            xml_.writeStartElement("text");
        if (!t.name.isEmpty())
            xml_.writeAttribute("name", t.name);
        rect(t.rect);
        // Attributes equal to what parseTemplate would assume are left out. The font is compared
        // with the report's default font, which is the parser's fallback for texts.
        if (t.font.family != report_.defaultFont.family)
            xml_.writeAttribute("font", t.font.family);
        if (t.font.pointSize != report_.defaultFont.pointSize)
            attribute("font-size", t.font.pointSize);
        if (t.font.bold)
            xml_.writeAttribute("bold", "true");
        if (t.font.italic)
            xml_.writeAttribute("italic", "true");
        if (t.hAlign != HAlign::Left)
            xml_.writeAttribute("align", t.hAlign == HAlign::Center ? "center" : "right");
        if (t.vAlign != VAlign::Center)
            xml_.writeAttribute("valign", t.vAlign == VAlign::Top ? "top" : "bottom");
        if (t.frame != FrameNone)
            xml_.writeAttribute("frame", frameText(t.frame));
        // The exact comparison matches the parser's default of 0.2.
        if (t.frameWidth != 0.2)
            attribute("frame-width", t.frameWidth);
        if (t.wordWrap)
            xml_.writeAttribute("wrap", "true");
        if (!t.format.isEmpty())
            xml_.writeAttribute("format", t.format);
        if (!t.text.isEmpty()) {
            // The characters must come after every attribute, because writing them closes the
            // start tag.
            xml_.writeCharacters(t.text);
            xml_.writeEndElement();
        }
    }

    void writeObject(const LineObject& l) {
        // All four coordinates are always written, because the parser requires them.
        xml_.writeEmptyElement("line");
        attribute("x1", l.from.x());
        attribute("y1", l.from.y());
        attribute("x2", l.to.x());
        attribute("y2", l.to.y());
        if (l.width != 0.2)
            attribute("width", l.width);
        if (l.dashed)
            xml_.writeAttribute("style", "dash");
    }

    void writeObject(const PictureObject& p) {
        xml_.writeEmptyElement("picture");
        if (!p.name.isEmpty())
            xml_.writeAttribute("name", p.name);
        rect(p.rect);
        // Written relative to the same folder that parseTemplate resolves against, so saving and
        // loading give the same absolute path.
        xml_.writeAttribute("file", QDir(baseFolder_).relativeFilePath(p.file));
    }

    void rect(const QRectF& r) {
        attribute("x", r.x());
        attribute("y", r.y());
        attribute("width", r.width());
        attribute("height", r.height());
    }

    void attribute(const char* name, double value) {
        xml_.writeAttribute(QLatin1String(name), number(value));
    }

    QXmlStreamWriter xml_;
    const ReportTemplate& report_;
    QString baseFolder_;
};

} // namespace

QByteArray writeTemplate(const ReportTemplate& report, const QString& baseFolder) {
    QByteArray out;
    // The writer fills out directly; out holds the whole document once write returns.
    Writer(out, report, baseFolder).write();
    return out;
}

void saveTemplateFile(const ReportTemplate& report, const QString& path) {
    // The target file's own folder is the base, so picture paths stay valid next to the saved
    // file.
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray xml = writeTemplate(report, folder);
    // If reading back fails, ReportError is thrown before the file is opened, so the old file
    // stays as it was.
    parseTemplate(xml, path, folder); // never replaces a template by one that cannot be read back
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. On a short
    // write the throw comes before commit, and the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        throw ReportError(QStringLiteral("无法保存报表模板 %1，请检查文件夹是否存在、是否允许写入。")
                              .arg(QDir::toNativeSeparators(path))
                              .toStdString());
    }
}

} // namespace zv::report
