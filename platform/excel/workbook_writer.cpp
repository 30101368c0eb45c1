/*
 * Writes an .xlsx workbook one row at a time. Each sheet's XML is built in a string and handed to
 * its PartSpool in chunks, and the sheet is finished when the next one is added or the workbook is
 * saved. Cells are written as inline strings, numbers or formulas. The column formats given to
 * addSheet become styles in a shared StyleTable. save records each sheet's row count, spool CRC
 * and size, and its quoted name as hidden defined names, then zips the styles, package parts and
 * spools into the target; calls go addSheet, rows, and save last.
 */
#include "internal.h"

#include <QFileInfo>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace zv::excel {
namespace {

// A cell's tags are built on the stack and appended at once: most cells are a few short pieces,
// and each append to the sheet costs more than the copy.
class CellTag {
public:
    template <std::size_t N>
    CellTag& operator<<(const char (&text)[N]) {
        // N counts the literal's terminating zero, which is left out.
        return put(text, N - 1);
    }
    CellTag& operator<<(std::string_view text) { return put(text.data(), text.size()); }
    CellTag& operator<<(int value) { return number(value); }
    CellTag& operator<<(double value) { return number(value); }
    // A view into this object's buffer, valid only while the CellTag lives.
    std::string_view text() const { return {text_, used_}; }

private:
    template <class Number>
    CellTag& number(Number value) {
        // Written in place in to_chars' shortest form: 12.5 as "12.5", 3e20 as "3e+20".
        const auto [end, error] = std::to_chars(text_ + used_, text_ + sizeof text_, value);
        assert(error == std::errc());
        used_ = static_cast<std::size_t>(end - text_);
        return *this;
    }
    CellTag& put(const char* text, std::size_t size) {
        assert(used_ + size <= sizeof text_);
        std::memcpy(text_ + used_, text, size);
        used_ += size;
        return *this;
    }
    // The longest: <c r="XFD1048576" s="2147483647" t="inlineStr"><is><t xml:space="preserve">, or a
    // number cell with its value.
    char text_[160];
    std::size_t used_ = 0;
};

// <c r="B7" s="3" of a cell, without the tag's end.
CellTag cellTag(std::string_view column, int row, int style) {
    CellTag tag;
    // Column "B", row 7 and style 3 give <c r="B7" s="3". Style 0 is left out.
    tag << "<c r=\"" << column << row << "\"";
    if (style != 0)
        tag << " s=\"" << style << "\"";
    return tag;
}

void appendNumber(std::string& xml, int value) {
    char text[16];
    // An int takes at most 11 characters, so 16 is enough.
    xml.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Text as XML character data: & < > " escaped. In a formula the control characters that XML cannot
// hold are left out, as QXmlStreamWriter leaves them; in a cell's text they are escaped as
// writeCellText escapes them.
void appendEscaped(std::string& xml, std::string_view utf8, bool cellText) {
    // Bytes are copied in runs: run marks the start of the pending plain bytes, which are appended
    // when a byte needs replacing.
    const char* run = utf8.data();
    const char* const end = run + utf8.size();
    for (const char* at = run; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        // U+FFFE and U+FFFF, which XML cannot hold either.
        const bool nonCharacter = c == 0xEF && end - at >= 3 && static_cast<unsigned char>(at[1]) == 0xBF &&
                                  static_cast<unsigned char>(at[2]) >= 0xBE;
        bool plain = false;
        // Tab and LF pass in both modes, but CR passes only in formulas; in cell text CR becomes
        // _x000D_.
        if (c < 0x20)
            plain = c == '\t' || c == '\n' || (c == '\r' && !cellText);
        else if (c != '&' && c != '<' && c != '>' && c != '"')
            plain =
                !cellText || !(nonCharacter || (c == '_' && startsCellEscape({at, std::size_t(end - at)})));
        if (plain)
            continue;
        xml.append(run, at - run);
        // The replaced byte itself is not copied.
        run = at + 1;
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        case '_':
            xml += "_x005F_";
            break;
        default:
            // In a formula, a control byte is dropped, since run already points past it.
            if (!cellText)
                break;
            if (nonCharacter) {
                // All three bytes of the character are replaced, so run moves past the last one.
                xml += at[2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
                at += 2;
                run = at + 1;
                break;
            }
            static constexpr char hex[] = "0123456789ABCDEF";
            // 0x01 gives _x0001_ and 0x1B gives _x001B_.
            xml += "_x00";
            xml += hex[c >> 4];
            xml += hex[c & 0xF];
            xml += '_';
        }
    }
    xml.append(run, end - run);
}

// At most 15 significant digits: a double holds them exactly.
bool fitsDouble(std::string_view text) {
    // Take "0012.500e3": the mantissa "0012.500" gives the digits 0012500, and because there is a
    // point the trailing zeros go, leaving 00125 with 3 significant digits. Without a point,
    // trailing zeros count: "1000000000000000000" has 19 and does not fit.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    const std::size_t point = mantissa.find('.');
    std::string digits;
    for (const char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    if (point != std::string_view::npos)
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
    const std::size_t first = digits.find_first_not_of('0');
    // All zeros, or no digits at all, counts as fitting.
    return first == std::string::npos || digits.size() - first <= 15;
}

// A number as the database writes one ("-12.50", "3e+20"), read without the round trip through
// QString; any other text is left to typedCell.
std::optional<double> plainNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse, so "12abc", " 1" and "+1" give nullopt. from_chars accepts "inf"
    // and "nan", which isfinite then rejects.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The code point of one UTF-8 character.
char32_t codePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(character[i]);
    };
    const std::size_t size = character.size();
    // size is the character's byte count. For 2, 3 or 4 bytes the lead byte's length bits are
    // dropped and six bits are taken from each later byte, so C3 A9 gives 0xE9. Any other size is
    // read as one byte.
    if (size == 2)
        return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    if (size == 3)
        return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    if (size == 4)
        return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
    return byte(0);
}

// Text that starts or ends with white space keeps it only when marked so.
bool keepsSpace(std::string_view utf8) {
    if (utf8.empty())
        return false;
    // The first and the last character: a UTF-8 character's later bytes are 10xxxxxx.
    const auto later = [&](std::size_t i) {
        return (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
    };
    // firstEnd ends up one past the first character and lastStart on the lead byte of the last.
    // For "a" followed by U+3000 (E3 80 80), lastStart lands on E3, and U+3000 counts as space.
    std::size_t firstEnd = 1;
    while (firstEnd < utf8.size() && later(firstEnd))
        ++firstEnd;
    std::size_t lastStart = utf8.size() - 1;
    while (lastStart > 0 && later(lastStart))
        --lastStart;
    return QChar::isSpace(codePoint(utf8.substr(0, firstEnd))) ||
           QChar::isSpace(codePoint(utf8.substr(lastStart)));
}

} // namespace

QString formulaText(const QString& text) {
    // a"b becomes "a""b". The reader compares against this text to find a sheet's name record.
    return '"' + QString(text).replace('"', "\"\"") + '"';
}

struct WorkbookWriter::Sheet {
    QString name;
    // One entry per column format from addSheet, as is textColumns: its derived style, and whether
    // the format was "@".
    std::vector<int> columnStyles;
    std::vector<bool> textColumns;
    std::vector<std::string> columnNames; // "A", "B", ... as far as the rows went
    PartSpool spool;
    // Handed to the spool by endRow once past 256 KiB, and whatever remains by endSheet.
    std::string xml; // written, not yet in the spool
    // Rows begun so far, which is also the number of the row being written.
    int rows = 0;

    Sheet(const QString& name, const QString& folder, const QString& record)
        : name(name), spool(folder, record) {}
    CellTag cellStart(qsizetype column, int style) {
        // column is 0-based, and names are added up to it on first use, so column 0 is named by
        // columnName(1).
        while (static_cast<qsizetype>(columnNames.size()) <= column)
            columnNames.push_back(
                columnName(static_cast<int>(columnNames.size() + 1)).toLatin1().toStdString());
        // Cells take the current row's number, so this belongs between beginRow and endRow.
        return cellTag(columnNames[column], rows, style);
    }
    void flush(std::size_t above) {
        if (xml.size() > above)
            spool.write(xml);
    }
};

WorkbookWriter::WorkbookWriter(const QString& path, const QString& record)
    : path_(path), record_(record), styles_(std::make_unique<StyleTable>()) {
    if (!record_.isEmpty())
        clearLeftovers(record_);
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::addSheet(const QString& name, const QStringList& columnFormats) {
    // The predicate tells checkSheetName whether a name is already taken, ignoring case.
    checkSheetName(name, [this](const QString& other) {
        return std::any_of(sheets_.begin(), sheets_.end(), [&](const auto& sheet) {
            return sheet->name.compare(other, Qt::CaseInsensitive) == 0;
        });
    });
    // The previous sheet is finished first, since rows always go to the last sheet.
    endSheet();
    auto sheet = std::make_unique<Sheet>(name, QFileInfo(path_).absolutePath(), record_);
    for (const QString& format : columnFormats) {
        const int id = styles_->numberFormatId(format);
        // Each column gets a style derived from style 0 with only its number format changed.
        sheet->columnStyles.push_back(styles_->derive(0, [id](CellFormat& f) { f.numFmtId = id; }));
        sheet->textColumns.push_back(format == u"@");
    }
    std::string& xml = sheet->xml;
    // Room for the 256 KiB that endRow waits for before flushing, plus 64 KiB for the row that
    // crosses it.
    xml.reserve((1 << 18) + (1 << 16));
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // Each formatted column gets its own col element with min equal to max: column 2 with style 5
    // gives <col min="2" max="2" style="5"/>.
    if (!columnFormats.isEmpty()) {
        xml += "<cols>";
        for (std::size_t i = 0; i < sheet->columnStyles.size(); ++i) {
            const int column = static_cast<int>(i + 1);
            xml += "<col min=\"";
            appendNumber(xml, column);
            xml += "\" max=\"";
            appendNumber(xml, column);
            xml += "\" style=\"";
            appendNumber(xml, sheet->columnStyles[i]);
            xml += "\"/>";
        }
        xml += "</cols>";
    }
    xml += "<sheetData>";
    sheets_.push_back(std::move(sheet));
}

WorkbookWriter::Sheet& WorkbookWriter::beginRow() {
    if (sheets_.empty())
        throw Error("无法写入Excel文件“" + path_.toStdString() + "”：工作簿中没有工作表。");
    Sheet& sheet = *sheets_.back();
    // Checked before counting, so kMaxRows rows fit and the next one throws.
    if (sheet.rows == kMaxRows)
        throw Error(
            ("工作表“" + sheet.name + "”的行数超过了" + QString::number(kMaxRows) + "行。").toStdString());
    ++sheet.rows;
    sheet.xml += "<row r=\"";
    appendNumber(sheet.xml, sheet.rows);
    sheet.xml += "\">";
    return sheet;
}

void WorkbookWriter::endRow(Sheet& sheet) {
    sheet.xml += "</row>";
    sheet.flush(1 << 18);
}

void WorkbookWriter::addRow(const QStringList& values) {
    Sheet& sheet = beginRow();
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Columns past the formats get style 0 and are not forced to text.
        const bool formatted = i < static_cast<qsizetype>(sheet.columnStyles.size());
        addCell(
            sheet, i,
            typedCell(values[i], formatted && sheet.textColumns[i], formatted ? sheet.columnStyles[i] : 0));
    }
    endRow(sheet);
}

void WorkbookWriter::addUtf8Row(const std::vector<std::optional<std::string>>& values) {
    Sheet& sheet = beginRow();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A missing value writes no cell, while an empty string writes an empty text cell.
        if (!values[i])
            continue;
        const std::string& value = *values[i];
        const bool formatted = i < sheet.columnStyles.size();
        const int style = formatted ? sheet.columnStyles[i] : 0;
        const std::optional<double> number = plainNumber(value);
        // A number with more digits than a cell's number holds stays text.
        if ((formatted && sheet.textColumns[i]) || value.empty() || (number && !fitsDouble(value))) {
            addText(sheet, static_cast<qsizetype>(i), style, value);
        } else if (number) {
            addCell(sheet, static_cast<qsizetype>(i), Cell{CellKind::Number, {}, *number, false, {}, style});
        } else {
            addCell(sheet, static_cast<qsizetype>(i), typedCell(QString::fromStdString(value), false, style));
        }
    }
    endRow(sheet);
}

void WorkbookWriter::addText(Sheet& sheet, qsizetype column, int style, std::string_view utf8) {
    CellTag tag = sheet.cellStart(column, style);
    // xml:space="preserve" is added only when the text starts or ends with white space.
    if (keepsSpace(utf8))
        tag << " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    else
        tag << " t=\"inlineStr\"><is><t>";
    sheet.xml += tag.text();
    appendEscaped(sheet.xml, utf8, true);
    sheet.xml += "</t></is></c>";
}

void WorkbookWriter::addCell(Sheet& sheet, qsizetype column, const Cell& cell) {
    switch (cell.kind) {
    case CellKind::Empty:
        return;
    case CellKind::Number: {
        CellTag tag = sheet.cellStart(column, cell.style);
        // The double is written in to_chars' shortest form.
        tag << "><v>" << cell.number << "</v></c>";
        sheet.xml += tag.text();
        return;
    }
    case CellKind::Formula:
        sheet.xml += sheet.cellStart(column, cell.style).text();
        sheet.xml += "><f>";
        // In formula mode, control bytes are dropped, CR is kept, and no _x escapes are written.
        appendEscaped(sheet.xml, cell.formula.toStdString(), false);
        sheet.xml += "</f></c>";
        return;
    // Every other kind is written as inline text.
    default:
        addText(sheet, column, cell.style, cell.text.toStdString());
    }
}

void WorkbookWriter::endSheet() {
    if (sheets_.empty())
        return;
    Sheet& sheet = *sheets_.back();
    // A finished spool returns at once, so both addSheet and save can call this.
    if (sheet.spool.finished())
        return;
    sheet.xml += "</sheetData></worksheet>";
    // flush(0) hands over whatever is left, and the swap then frees the buffer's memory, which
    // clear would keep.
    sheet.flush(0);
    std::string().swap(sheet.xml);
    sheet.spool.finish(path_);
}

void WorkbookWriter::save(Workbook::FileMode mode, const std::function<void(double)>& progress) {
    if (sheets_.empty())
        throw Error("无法保存Excel文件“" + path_.toStdString() + "”：工作簿中没有工作表。");
    endSheet();
    QStringList names;
    QString written;
    // The defined names are collected as XML text and passed to packageParts.
    QXmlStreamWriter recorded(&written);
    recorded.writeStartElement("definedNames");
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet& sheet = *sheets_[i];
        names.append(sheet.name);
        recorded.writeStartElement("definedName");
        recorded.writeAttribute("name", kWrittenSheetName);
        // localSheetId is the sheet's 0-based position, the index WorkbookReader falls back to.
        recorded.writeAttribute("localSheetId", QString::number(i));
        recorded.writeAttribute("hidden", "1");
        // 120 rows gives "120;crc;size" in quotes, which rowRecord parses back.
        recorded.writeCharacters(
            QString("\"%1;%2;%3\"").arg(sheet.rows).arg(sheet.spool.crc()).arg(sheet.spool.size()));
        recorded.writeEndElement();
        recorded.writeStartElement("definedName");
        recorded.writeAttribute("name", kRecordedSheetName);
        recorded.writeAttribute("localSheetId", QString::number(i));
        recorded.writeAttribute("hidden", "1");
        // The quoted name lets the reader find the record even after sheet indexes shift.
        recorded.writeCharacters(formulaText(sheet.name));
        recorded.writeEndElement();
    }
    recorded.writeEndElement();
    std::vector<ZipEntry> entries = packageParts(names, false, false, written);
    entries.push_back({"xl/styles.xml", styles_->write()});
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        entries.push_back({QString("xl/worksheets/sheet%1.xml").arg(i + 1), {}, &sheets_[i]->spool});
    writeZip(path_, entries, mode == Workbook::FileMode::Private, progress, record_);
    sheets_.clear(); // their spools are in the file now
}

} // namespace zv::excel
