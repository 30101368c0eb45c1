/*
 * Holds a workbook's style part as a StyleTable. Number formats, fonts and cell formats are parsed
 * into fields. Fills, borders, cellStyleXfs, cellStyles and dxfs stay raw XML and are written back
 * as they were. The constructor builds a minimal table. read replaces it from a styles part and
 * then restores minimum entries. write serializes the table in schema order. derive,
 * numberFormatId, fontId and thinBorderId return indexes, reusing an equal entry when there is one
 * and appending otherwise, so indexes already handed out keep pointing at the same entry.
 */
#include "internal.h"

#include <algorithm>

namespace zv::excel {
namespace {

const QString kMainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kEmptyBorder = QStringLiteral("<border><left/><right/><top/><bottom/><diagonal/></border>");
// Thin on all four sides, the pattern isThinBorder looks for.
const QString kThinBorder = QStringLiteral(
    "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"thin\"><color indexed=\"64\"/>"
    "</right><top style=\"thin\"><color indexed=\"64\"/></top><bottom style=\"thin\"><color indexed=\"64\"/>"
    "</bottom><diagonal/></border>");

// Excel's built-in number formats that the programs use.
const std::map<int, QString>& builtInFormats() {
    // Used both to resolve an id to its code and to find the built-in id for a code.
    static const std::map<int, QString> formats{
        {0, "General"}, {1, "0"},      {2, "0.00"},      {3, "#,##0"},          {4, "#,##0.00"},
        {9, "0%"},      {10, "0.00%"}, {14, "yyyy/m/d"}, {22, "yyyy/m/d h:mm"}, {49, "@"}};
    return formats;
}

// Only b and sz are parsed. Every other child is captured in order into rest. On writing, b and sz
// come first, followed by rest.
Font readFont(QXmlStreamReader& reader) {
    Font font;
    QString rest;
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"b") {
            const QStringView value = reader.attributes().value("val");
            // A b element without val means bold.
            font.bold = value.isEmpty() || value == u"1" || value == u"true";
            reader.skipCurrentElement();
        } else if (name == u"sz") {
            font.size = reader.attributes().value("val").toDouble();
            reader.skipCurrentElement();
        } else {
            rest += captureElement(reader);
        }
    }
    font.rest = rest;
    return font;
}

void writeFont(QXmlStreamWriter& writer, const Font& font) {
    writer.writeStartElement("font");
    if (font.bold)
        writer.writeEmptyElement("b");
    writer.writeEmptyElement("sz");
    writer.writeAttribute("val", numberText(font.size));
    // rest is a run of sibling elements with no single root, so it is wrapped in a dummy element
    // to parse. The first readNextStartElement enters that wrapper.
    QXmlStreamReader pieces("<x>" + font.rest + "</x>");
    pieces.setNamespaceProcessing(false);
    pieces.readNextStartElement();
    while (pieces.readNextStartElement())
        writeCaptured(writer, captureElement(pieces));
    writer.writeEndElement();
}

// Missing id attributes give 0. Alignment attributes are kept as name/value pairs, protection as
// raw XML, and other children are dropped.
CellFormat readFormat(QXmlStreamReader& reader) {
    CellFormat format;
    const auto attributes = reader.attributes();
    format.numFmtId = attributes.value("numFmtId").toInt();
    format.fontId = attributes.value("fontId").toInt();
    format.fillId = attributes.value("fillId").toInt();
    format.borderId = attributes.value("borderId").toInt();
    format.xfId = attributes.value("xfId").toInt();
    while (reader.readNextStartElement()) {
        if (localName(reader) == u"alignment") {
            for (const auto& attribute : reader.attributes())
                format.alignment.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            reader.skipCurrentElement();
        } else if (localName(reader) == u"protection") {
            format.protection = captureElement(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
    return format;
}

void writeFormat(QXmlStreamWriter& writer, const CellFormat& format) {
    writer.writeStartElement("xf");
    writer.writeAttribute("numFmtId", QString::number(format.numFmtId));
    writer.writeAttribute("fontId", QString::number(format.fontId));
    writer.writeAttribute("fillId", QString::number(format.fillId));
    writer.writeAttribute("borderId", QString::number(format.borderId));
    writer.writeAttribute("xfId", QString::number(format.xfId));
    // Apply flags come from nonzero ids and a non-empty alignment, not from the input; no flag is
    // written for fills.
    if (format.numFmtId != 0)
        writer.writeAttribute("applyNumberFormat", "1");
    if (format.fontId != 0)
        writer.writeAttribute("applyFont", "1");
    if (format.borderId != 0)
        writer.writeAttribute("applyBorder", "1");
    if (!format.alignment.isEmpty())
        writer.writeAttribute("applyAlignment", "1");
    if (!format.alignment.isEmpty()) {
        writer.writeEmptyElement("alignment");
        for (const auto& [name, value] : format.alignment)
            writer.writeAttribute(name, value);
    }
    if (!format.protection.isEmpty())
        writeCaptured(writer, format.protection);
    writer.writeEndElement();
}

// read runs once per child and must consume that child entirely.
template <typename Read>
void readList(QXmlStreamReader& reader, Read read) {
    while (reader.readNextStartElement())
        read();
}

} // namespace

// Builds index-0 entries so a new workbook has a usable default font, border, format and style.
// Two fills are set up because the first two fill slots are reserved.
StyleTable::StyleTable() {
    fonts_.push_back({false, 11, "<name val=\"宋体\"/><family val=\"2\"/><charset val=\"134\"/>"});
    fills_ = {"<fill><patternFill patternType=\"none\"/></fill>",
              "<fill><patternFill patternType=\"gray125\"/></fill>"};
    borders_ = {kEmptyBorder};
    formats_.push_back({});
    cellStyleXfs_ = "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                    "</cellStyleXfs>";
    cellStyles_ =
        "<cellStyles count=\"1\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
}

// A part with no root element leaves the table untouched. Otherwise every section is cleared
// first, so any section missing from the part ends up empty.
void StyleTable::read(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    if (!reader.readNextStartElement())
        return;
    numFmts_.clear();
    fonts_.clear();
    fills_.clear();
    borders_.clear();
    formats_.clear();
    cellStyleXfs_.clear();
    cellStyles_.clear();
    dxfs_.clear();
    while (reader.readNextStartElement()) {
        const QStringView section = localName(reader);
        if (section == u"numFmts") {
            readList(reader, [&] {
                // A repeated numFmtId keeps the last code.
                numFmts_[reader.attributes().value("numFmtId").toInt()] =
                    reader.attributes().value("formatCode").toString();
                reader.skipCurrentElement();
            });
        } else if (section == u"fonts") {
            readList(reader, [&] { fonts_.push_back(readFont(reader)); });
        } else if (section == u"fills") {
            readList(reader, [&] { fills_.append(captureElement(reader)); });
        } else if (section == u"borders") {
            readList(reader, [&] { borders_.append(captureElement(reader)); });
        } else if (section == u"cellXfs") {
            readList(reader, [&] { formats_.push_back(readFormat(reader)); });
        } else if (section == u"cellStyleXfs") {
            cellStyleXfs_ = captureElement(reader);
        } else if (section == u"cellStyles") {
            cellStyles_ = captureElement(reader);
        } else if (section == u"dxfs") {
            dxfs_ = captureElement(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
    // Restores the minimum entries so that index 0 lookups and format() always have something to
    // return.
    if (fonts_.empty())
        fonts_.push_back({});
    if (fills_.size() < 2)
        fills_ = StyleTable().fills_;
    if (borders_.isEmpty())
        borders_.append(kEmptyBorder);
    if (formats_.empty())
        formats_.push_back({});
}

QByteArray StyleTable::write() const {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument("1.0", true);
    writer.writeStartElement("styleSheet");
    writer.writeAttribute("xmlns", kMainNamespace);
    if (!numFmts_.empty()) {
        writer.writeStartElement("numFmts");
        writer.writeAttribute("count", QString::number(numFmts_.size()));
        for (const auto& [id, code] : numFmts_) {
            writer.writeEmptyElement("numFmt");
            writer.writeAttribute("numFmtId", QString::number(id));
            writer.writeAttribute("formatCode", code);
        }
        writer.writeEndElement();
    }
    writer.writeStartElement("fonts");
    writer.writeAttribute("count", QString::number(fonts_.size()));
    for (const Font& font : fonts_)
        writeFont(writer, font);
    writer.writeEndElement();
    // Writes a raw section with a count taken from the list size.
    auto writeRaw = [&](const char* name, const QStringList& items) {
        writer.writeStartElement(name);
        writer.writeAttribute("count", QString::number(items.size()));
        for (const QString& item : items)
            writeCaptured(writer, item);
        writer.writeEndElement();
    };
    writeRaw("fills", fills_);
    writeRaw("borders", borders_);
    writeCaptured(writer, cellStyleXfs_);
    writer.writeStartElement("cellXfs");
    writer.writeAttribute("count", QString::number(formats_.size()));
    for (const CellFormat& format : formats_)
        writeFormat(writer, format);
    writer.writeEndElement();
    writeCaptured(writer, cellStyles_);
    if (!dxfs_.isEmpty())
        writeCaptured(writer, dxfs_);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// An out-of-range index, including a negative one, falls back to format 0. formats_ is never empty
// after the constructor or read.
const CellFormat& StyleTable::format(int index) const {
    return index >= 0 && index < static_cast<int>(formats_.size()) ? formats_[index] : formats_.front();
}

// Copies the base format, applies change and reuses an equal format if one exists. For example, if
// the changed copy of format 3 equals format 5, the result is 5; otherwise it is appended at the
// end.
int StyleTable::derive(int base, const std::function<void(CellFormat&)>& change) {
    CellFormat format = this->format(base);
    change(format);
    const auto found = std::find(formats_.begin(), formats_.end(), format);
    if (found != formats_.end())
        return static_cast<int>(found - formats_.begin());
    formats_.push_back(format);
    return static_cast<int>(formats_.size()) - 1;
}

// Custom ids win over built-ins; an unknown id reads as General.
QString StyleTable::numberFormatCode(int numFmtId) const {
    if (const auto custom = numFmts_.find(numFmtId); custom != numFmts_.end())
        return custom->second;
    const auto& builtIn = builtInFormats();
    const auto found = builtIn.find(numFmtId);
    return found != builtIn.end() ? found->second : QStringLiteral("General");
}

// Looks at built-in codes first, then custom ones. A new code gets an id of at least 164, one past
// the largest custom id; for example, custom ids 164 and 170 lead to 171.
int StyleTable::numberFormatId(const QString& code) {
    for (const auto& [id, builtInCode] : builtInFormats())
        if (builtInCode == code)
            return id;
    for (const auto& [id, customCode] : numFmts_)
        if (customCode == code)
            return id;
    const int id = std::max(164, numFmts_.empty() ? 164 : numFmts_.rbegin()->first + 1);
    numFmts_[id] = code;
    return id;
}

// Equal fonts share one id, as compared with operator==.
int StyleTable::fontId(const Font& font) {
    const auto found = std::find(fonts_.begin(), fonts_.end(), font);
    if (found != fonts_.end())
        return static_cast<int>(found - fonts_.begin());
    fonts_.push_back(font);
    return static_cast<int>(fonts_.size()) - 1;
}

// Any four or more thin styles in the border's XML qualify.
bool StyleTable::isThinBorder(int borderId) const {
    if (borderId < 0 || borderId >= borders_.size())
        return false;
    const QString& border = borders_[borderId];
    return border.count("style=\"thin\"") >= 4;
}

// Reuses the first thin border found, else appends one.
int StyleTable::thinBorderId() {
    for (int i = 0; i < borders_.size(); ++i)
        if (isThinBorder(i))
            return i;
    borders_.append(kThinBorder);
    return static_cast<int>(borders_.size()) - 1;
}

} // namespace zv::excel
