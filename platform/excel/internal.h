#pragma once

// Inside the xlsx layer: the cell model, the style table and the XML and zip helpers.

#include "xlsx.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zv::excel {

// ---- cells

struct Cell {
    CellKind kind = CellKind::Empty;
    QString text;              // Text, Error, and the cached text result of a formula
    double number = 0;         // Number, Boolean, and the cached number result of a formula
    bool cachedNumber = false; // a formula whose cached result is a number
    QString formula;           // without "="
    int style = 0;             // index into the cell formats
};

struct Row {
    std::map<int, Cell> cells;
    double height = 0; // 0: default
    std::optional<int> style;
};

struct ColumnSpan {
    int first = 1;
    int last = 1;
    double width = 0;
    std::optional<int> style;
    bool hidden = false;
};

struct SheetData {
    QString name;
    std::map<int, Row> rows;
    std::vector<ColumnSpan> columns; // sorted, not overlapping
    std::vector<CellRange> merges;
    PageSetup page;
    std::optional<double> fontSize; // set by setFontSize for cells made later
    // Parts of a sheet read from a file and written back as they were.
    QString sheetViews, sheetFormatPr, printOptions, pageMargins, headerFooter;
    // The root's other namespace declarations and mc:Ignorable, which the parts above may use
    // (Excel writes x14ac:dyDescent into sheetFormatPr).
    QList<std::pair<QString, QString>> rootNamespaces;
};

// ---- styles

struct Font {
    bool bold = false;
    double size = 11;
    QString rest; // the other children as XML (name, family, charset, colour...)
    bool operator==(const Font&) const = default;
};

struct CellFormat {
    int numFmtId = 0;
    int fontId = 0;
    int fillId = 0;
    int borderId = 0;
    int xfId = 0;
    QList<QPair<QString, QString>> alignment; // attributes of <alignment>
    QString protection;                       // <protection> as XML
    bool operator==(const CellFormat&) const = default;
};

class StyleTable {
public:
    StyleTable(); // the defaults of a new workbook
    void read(const QByteArray& xml);
    QByteArray write() const;

    const CellFormat& format(int index) const;
    // The index of `base` changed by `change`, added when no such format exists yet.
    int derive(int base, const std::function<void(CellFormat&)>& change);

    QString numberFormatCode(int numFmtId) const;
    int numberFormatId(const QString& code);
    const Font& font(int fontId) const { return fonts_.at(fontId); }
    int fontId(const Font& font);
    bool isThinBorder(int borderId) const;
    int thinBorderId();

private:
    std::map<int, QString> numFmts_;
    std::vector<Font> fonts_;
    QStringList fills_;
    QStringList borders_;
    std::vector<CellFormat> formats_;
    QString cellStyleXfs_, cellStyles_, dxfs_;
};

// ---- XML

// The element's local name, whatever prefix the file gave it.
QStringView localName(const QXmlStreamReader& reader);
// Reads the element the reader stands on, with everything in it, as XML text; the reader ends on
// its end element.
QString captureElement(QXmlStreamReader& reader);
// Writes XML text taken by captureElement.
void writeCaptured(QXmlStreamWriter& writer, const QString& xml);
// The text of a shared or inline string (<si>, <is>) the reader stands on: its plain and rich-text
// runs, without phonetic hints.
QString readRichText(QXmlStreamReader& reader);
// The text content of the element the reader stands on (all its text, nested elements included).
QString elementText(QXmlStreamReader& reader);

// ---- references

// "B12" → row 12, column 2; false when it is no cell reference.
bool parseCellRef(QStringView ref, int& row, int& column);
QString cellRef(int row, int column);
CellRange parseRange(QStringView ref); // "A1:C3" or "B2"
QString rangeRef(const CellRange& range);
// The formula with every row reference at or below `row` moved down one (strings left alone).
QString shiftFormulaRows(const QString& formula, int row);
// The shortest decimal text of a number, C locale.
QString numberText(double value);

// ---- zip

struct ZipEntry {
    QString name;
    QByteArray data;
};
// How far a workbook's parts may unpack. A backup sheet takes about 3 KB of XML per voucher row and
// unpacks about ten times its packed size, so a decade of a big depot's vouchers stays well below.
struct ZipLimits {
    qint64 partBytes = qint64(1) << 30;  // one part
    qint64 totalBytes = qint64(2) << 30; // all parts together
    qint64 ratio = 200;                  // unpacked to packed, for parts past ratioFrom bytes
    qint64 ratioFrom = qint64(1) << 20;
};
// Throws Error naming the file: missing, not a zip (a legacy .xls is named as such), unreadable, or a
// part that unpacks past the limits (whatever its header states: reading stops at them).
std::vector<ZipEntry> readZip(const QString& path, const ZipLimits& limits = {});
void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile);

// ---- sheet parts

void readSheetXml(SheetData& sheet, const QByteArray& xml, const QStringList& sharedStrings);
QByteArray writeSheetXml(const SheetData& sheet, QStringList& sharedStrings,
                         QHash<QString, int>& stringIndex);

} // namespace zv::excel
