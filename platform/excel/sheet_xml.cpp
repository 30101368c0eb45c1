/*
 * Reads and writes one worksheet's XML part. readSheetXml walks the worksheet's top-level elements
 * and turns rows and cells into Row and Cell values through readRows, readCell and cellOf. It
 * parses columns, merges, row settings and page orientation and fit into fields. It keeps
 * sheetViews, sheetFormatPr, printOptions, pageMargins and headerFooter as captured raw XML.
 * writeSheetXml emits the same elements in the order SpreadsheetML requires, with defaults for
 * anything not captured. writeCell turns each Cell back into a c element. Shared strings are
 * appended to the caller's list, and stringIndex maps each text to its position in that list.
 */
#include "internal.h"

#include <QHash>

namespace zv::excel {
namespace {

const QString kMainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Only "1" and "true" count as set; an absent attribute, "0" or "false" all give false.
bool flag(QStringView value) {
    return value == u"1" || value == u"true";
}

} // namespace

// A formula takes priority over the type. A formula's cached value is kept as a number only for
// types empty, "n" or "b". For example, t="b" with v "1" gives cachedNumber with number 1. t="str"
// keeps the value as text.
Cell cellOf(QStringView type, QString value, bool hasValue, QString formula) {
    Cell cell;
    cell.formula = std::move(formula);
    if (!cell.formula.isEmpty()) {
        cell.kind = CellKind::Formula;
        if (hasValue && (type.isEmpty() || type == u"n" || type == u"b")) {
            cell.cachedNumber = true;
            cell.number = value.toDouble();
        } else {
            cell.text = std::move(value);
        }
    } else if (!hasValue) {
        // With neither v nor is and no formula, the cell is Empty whatever its t attribute says.
        cell.kind = CellKind::Empty;
    } else if (type == u"s" || type == u"inlineStr" || type == u"str") {
        cell.kind = CellKind::Text;
        cell.text = std::move(value);
    } else if (type == u"b") {
        cell.kind = CellKind::Boolean;
        cell.number = value.toInt();
    } else if (type == u"e") {
        cell.kind = CellKind::Error;
        cell.text = std::move(value);
    } else {
        // Every other type, including none, "n" and unknown ones, is parsed as a double.
        // Unparsable text gives 0.
        cell.kind = CellKind::Number;
        cell.number = value.toDouble();
    }
    return cell;
}

// column is an in/out cursor for the row. A cell with an r attribute has its position set by
// parseCellRef. A cell without one goes into the current column. Either way the cursor then moves
// one past it.
void readCell(QXmlStreamReader& reader, Row& row, int rowNumber, int& column, const SharedStrings& strings) {
    const auto attributes = reader.attributes();
    int r = rowNumber;
    if (const QStringView ref = attributes.value("r"); !ref.isEmpty())
        parseCellRef(ref, r, column);
    // A missing s attribute gives style 0.
    const int style = attributes.value("s").toInt();
    const QString type = attributes.value("t").toString();
    QString value, formula;
    bool hasValue = false;
    // Consumes the children of this c element up to its end tag. Unknown children are skipped.
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"v") {
            value = elementText(reader);
            hasValue = true;
        } else if (name == u"f") {
            formula = elementText(reader);
        } else if (name == u"is") {
            // An inline string's runs are flattened into plain text by readRichText.
            value = readRichText(reader);
            hasValue = true;
        } else {
            reader.skipCurrentElement();
        }
    }
    // The v text is an index into the shared string table; for example, "3" looks up
    // strings.at(3).
    if (type == u"s")
        value = strings.at(value.toLongLong());
    Cell cell = cellOf(type, std::move(value), hasValue, std::move(formula));
    cell.style = style;
    // A second cell in the same column replaces the first.
    row.cells.insert_or_assign(column, std::move(cell));
    ++column;
}

namespace {

// rowNumber: the row being read, for the report of a damaged sheet.
void readRows(QXmlStreamReader& reader, SheetData& sheet, const SharedStrings& strings, int& rowNumber) {
    while (reader.readNextStartElement()) {
        if (localName(reader) != u"row") {
            reader.skipCurrentElement();
            continue;
        }
        const auto attributes = reader.attributes();
        // A row without r follows the previous one; for example, r="5" and then a row without r
        // gives 6. rowNumber belongs to the caller so that a parse error can name the last row
        // started.
        rowNumber = attributes.hasAttribute("r") ? attributes.value("r").toInt() : rowNumber + 1;
        // operator[] creates the row when absent. A repeated row number adds its cells to the same
        // Row.
        Row& row = sheet.rows[rowNumber];
        // Height is read when customHeight is set or ht is present. customHeight without ht gives
        // height 0.
        if (flag(attributes.value("customHeight")) || attributes.hasAttribute("ht"))
            row.height = attributes.value("ht").toDouble();
        if (flag(attributes.value("customFormat")))
            row.style = attributes.value("s").toInt();
        // Cells without r start at column 1 in every row.
        int column = 1;
        while (reader.readNextStartElement()) {
            if (localName(reader) == u"c")
                readCell(reader, row, rowNumber, column, strings);
            else
                reader.skipCurrentElement();
        }
    }
}

} // namespace

// Throws Error when the document has no root element, and again at the end if the XML turns out
// malformed. Fields read before the error stay filled in sheet. Namespace processing is off, so
// names are compared through localName.
void readSheetXml(SheetData& sheet, const QByteArray& xml, const SharedStrings& strings) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    if (!reader.readNextStartElement())
        throw Error("工作表“" + sheet.name.toStdString() + "”无法读取。");
    // Prefixed namespace declarations and mc:Ignorable are kept for writeSheetXml to put back on
    // the root. xmlns:r and the default xmlns are left out because the writer always emits those
    // itself.
    for (const auto& attribute : reader.attributes()) {
        const QString name = attribute.qualifiedName().toString();
        if ((name.startsWith("xmlns:") && name != "xmlns:r") || name == "mc:Ignorable")
            sheet.rootNamespaces.emplace_back(name, attribute.value().toString());
    }
    // sheetPr comes before pageSetup in a worksheet, so this is known by the time pageSetup is
    // read.
    bool fitToPage = false;
    int rowNumber = 0;
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"sheetPr") {
            while (reader.readNextStartElement()) {
                if (localName(reader) == u"pageSetUpPr")
                    fitToPage = flag(reader.attributes().value("fitToPage"));
                reader.skipCurrentElement();
            }
        } else if (name == u"sheetViews") {
            sheet.sheetViews = captureElement(reader);
        } else if (name == u"sheetFormatPr") {
            sheet.sheetFormatPr = captureElement(reader);
        } else if (name == u"cols") {
            while (reader.readNextStartElement()) {
                const auto a = reader.attributes();
                // Fields in order: first and last column, width, no style yet, hidden.
                ColumnSpan span{a.value("min").toInt(), a.value("max").toInt(), a.value("width").toDouble(),
                                std::nullopt, flag(a.value("hidden"))};
                if (a.hasAttribute("style"))
                    span.style = a.value("style").toInt();
                // Drops spans with min below 1 or max below min; for example, missing attributes
                // give 0 and the span is dropped.
                if (span.first > 0 && span.last >= span.first)
                    sheet.columns.push_back(span);
                reader.skipCurrentElement();
            }
        } else if (name == u"sheetData") {
            readRows(reader, sheet, strings, rowNumber);
        } else if (name == u"mergeCells") {
            while (reader.readNextStartElement()) {
                // Each child's ref is parsed as a range, whatever the child's name.
                sheet.merges.push_back(parseRange(reader.attributes().value("ref")));
                reader.skipCurrentElement();
            }
        } else if (name == u"printOptions") {
            sheet.printOptions = captureElement(reader);
        } else if (name == u"pageMargins") {
            sheet.pageMargins = captureElement(reader);
        } else if (name == u"pageSetup") {
            const auto a = reader.attributes();
            // Any orientation other than "landscape", including none, means portrait.
            sheet.page.landscape = a.value("orientation") == u"landscape";
            // Fit counts are kept only when sheetPr asked for fit-to-page. A missing count
            // defaults to 1.
            if (fitToPage) {
                sheet.page.fitToWidth = a.hasAttribute("fitToWidth") ? a.value("fitToWidth").toInt() : 1;
                sheet.page.fitToHeight = a.hasAttribute("fitToHeight") ? a.value("fitToHeight").toInt() : 1;
            }
            reader.skipCurrentElement();
        } else if (name == u"headerFooter") {
            sheet.headerFooter = captureElement(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
    // readNextStartElement returns false on malformed XML, so the loop above ends early and the
    // error surfaces here.
    if (reader.hasError()) {
        // The file's XML lines say nothing to a user; the sheet's row does.
        const std::string where = rowNumber > 0 ? "（第" + std::to_string(rowNumber) + "行）" : std::string();
        throw Error("工作表“" + sheet.name.toStdString() + "”已损坏" + where + "。");
    }
}

// Passing null for strings writes text inline. Otherwise both strings and stringIndex must be
// non-null, because stringIndex is dereferenced.
void writeCell(QXmlStreamWriter& writer, int row, int column, const Cell& cell, QStringList* strings,
               QHash<QString, int>* stringIndex) {
    writer.writeStartElement("c");
    writer.writeAttribute("r", cellRef(row, column));
    // Style 0 is the default and is omitted.
    if (cell.style != 0)
        writer.writeAttribute("s", QString::number(cell.style));
    switch (cell.kind) {
    case CellKind::Empty:
        // An empty cell still writes its reference and style.
        break;
    case CellKind::Number:
        writer.writeTextElement("v", numberText(cell.number));
        break;
    case CellKind::Text: {
        if (!strings) {
            writer.writeAttribute("t", "inlineStr");
            writer.writeStartElement("is");
            writeCellText(writer, cell.text);
            writer.writeEndElement();
            break;
        }
        // Each distinct text is appended once and reused by index. For example, with two strings
        // listed, a new text gets index 2.
        auto found = stringIndex->find(cell.text);
        if (found == stringIndex->end()) {
            found = stringIndex->insert(cell.text, static_cast<int>(strings->size()));
            strings->append(cell.text);
        }
        writer.writeAttribute("t", "s");
        writer.writeTextElement("v", QString::number(*found));
        break;
    }
    case CellKind::Boolean:
        writer.writeAttribute("t", "b");
        // Any nonzero number is written as true.
        writer.writeTextElement("v", cell.number != 0 ? "1" : "0");
        break;
    case CellKind::Error:
        writer.writeAttribute("t", "e");
        writer.writeTextElement("v", cell.text);
        break;
    case CellKind::Formula:
        // t="str" marks a text cached result. A numeric cached result needs no type. With no
        // cached value, only the f element is written.
        if (!cell.cachedNumber && !cell.text.isEmpty())
            writer.writeAttribute("t", "str");
        writer.writeTextElement("f", cell.formula);
        if (cell.cachedNumber)
            writer.writeTextElement("v", numberText(cell.number));
        else if (!cell.text.isEmpty())
            writer.writeTextElement("v", cell.text);
        break;
    }
    writer.writeEndElement();
}

QByteArray writeSheetXml(const SheetData& sheet, QStringList& strings, QHash<QString, int>& stringIndex) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument("1.0", true);
    writer.writeStartElement("worksheet");
    writer.writeAttribute("xmlns", kMainNamespace);
    writer.writeAttribute("xmlns:r", kRelNamespace);
    for (const auto& [name, value] : sheet.rootNamespaces)
        writer.writeAttribute(name, value);
    // Fit mode is on when either count is positive, and sheetPr then requests it so pageSetup's
    // counts apply.
    const bool fitToPage = sheet.page.fitToWidth > 0 || sheet.page.fitToHeight > 0;
    if (fitToPage) {
        writer.writeStartElement("sheetPr");
        writer.writeEmptyElement("pageSetUpPr");
        writer.writeAttribute("fitToPage", "1");
        writer.writeEndElement();
    }
    // rows and cells are ordered maps, so the last row is the largest row key and the last column
    // is the largest column in any row. For example, rows 1 to 7 with at most 3 columns give a
    // range from (1,1) to (7,3).
    int lastRow = 0, lastColumn = 0;
    for (const auto& [number, row] : sheet.rows) {
        lastRow = number;
        if (!row.cells.empty())
            lastColumn = std::max(lastColumn, row.cells.rbegin()->first);
    }
    writer.writeEmptyElement("dimension");
    writer.writeAttribute("ref",
                          lastRow > 0 && lastColumn > 0 ? rangeRef({1, 1, lastRow, lastColumn}) : "A1");
    // Without a captured view, a single default view pointing at workbook view 0 is written.
    if (!sheet.sheetViews.isEmpty())
        writeCaptured(writer, sheet.sheetViews);
    else {
        writer.writeStartElement("sheetViews");
        writer.writeEmptyElement("sheetView");
        writer.writeAttribute("workbookViewId", "0");
        writer.writeEndElement();
    }
    if (!sheet.sheetFormatPr.isEmpty())
        writeCaptured(writer, sheet.sheetFormatPr);
    else {
        writer.writeEmptyElement("sheetFormatPr");
        writer.writeAttribute("defaultRowHeight", "13.5");
    }
    if (!sheet.columns.empty()) {
        writer.writeStartElement("cols");
        for (const ColumnSpan& span : sheet.columns) {
            writer.writeEmptyElement("col");
            writer.writeAttribute("min", QString::number(span.first));
            writer.writeAttribute("max", QString::number(span.last));
            // A width of 0 or less writes no width at all.
            if (span.width > 0) {
                writer.writeAttribute("width", numberText(span.width));
                writer.writeAttribute("customWidth", "1");
            }
            if (span.style)
                writer.writeAttribute("style", QString::number(*span.style));
            if (span.hidden)
                writer.writeAttribute("hidden", "1");
        }
        writer.writeEndElement();
    }
    writer.writeStartElement("sheetData");
    for (const auto& [number, row] : sheet.rows) {
        // Rows with no cells, no height and no style carry nothing and are left out.
        if (row.cells.empty() && row.height == 0 && !row.style)
            continue;
        writer.writeStartElement("row");
        writer.writeAttribute("r", QString::number(number));
        if (row.style) {
            writer.writeAttribute("s", QString::number(*row.style));
            writer.writeAttribute("customFormat", "1");
        }
        if (row.height > 0) {
            writer.writeAttribute("ht", numberText(row.height));
            writer.writeAttribute("customHeight", "1");
        }
        for (const auto& [column, cell] : row.cells)
            writeCell(writer, number, column, cell, &strings, &stringIndex);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    if (!sheet.merges.empty()) {
        writer.writeStartElement("mergeCells");
        // The count matches the number of mergeCell children written below.
        writer.writeAttribute("count", QString::number(sheet.merges.size()));
        for (const CellRange& range : sheet.merges) {
            writer.writeEmptyElement("mergeCell");
            writer.writeAttribute("ref", rangeRef(range));
        }
        writer.writeEndElement();
    }
    if (!sheet.printOptions.isEmpty())
        writeCaptured(writer, sheet.printOptions);
    if (!sheet.pageMargins.isEmpty())
        writeCaptured(writer, sheet.pageMargins);
    else {
        writer.writeEmptyElement("pageMargins");
        for (const auto& [name, value] : {std::pair{"left", "0.7"},
                                          {"right", "0.7"},
                                          {"top", "0.75"},
                                          {"bottom", "0.75"},
                                          {"header", "0.3"},
                                          {"footer", "0.3"}})
            writer.writeAttribute(name, value);
    }
    writer.writeEmptyElement("pageSetup");
    writer.writeAttribute("paperSize", "9");
    writer.writeAttribute("orientation", sheet.page.landscape ? "landscape" : "portrait");
    // Both counts are written together whenever either is set, matching the sheetPr written at the
    // top.
    if (fitToPage) {
        writer.writeAttribute("fitToWidth", QString::number(sheet.page.fitToWidth));
        writer.writeAttribute("fitToHeight", QString::number(sheet.page.fitToHeight));
    }
    if (!sheet.headerFooter.isEmpty())
        writeCaptured(writer, sheet.headerFooter);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

} // namespace zv::excel
