#include "internal.h"

#include <QFileInfo>
#include <charconv>

namespace zv::excel {
namespace {

void appendNumber(QByteArray& xml, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    xml.append(buffer, end - buffer);
}

void appendNumber(QByteArray& xml, int value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    xml.append(buffer, end - buffer);
}

// Text as XML character data, as QXmlStreamWriter writes it: & < > " escaped, the control
// characters that XML cannot hold left out.
void appendEscaped(QByteArray& xml, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* at = run; at != end; ++at) {
        const char c = *at;
        const bool plain = static_cast<unsigned char>(c) >= 0x20
                               ? c != '&' && c != '<' && c != '>' && c != '"'
                               : c == '\t' || c == '\n' || c == '\r';
        if (plain)
            continue;
        xml.append(run, at - run);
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
        default:
            break;
        }
    }
    xml.append(run, end - run);
}

// Text that starts or ends with white space keeps it only when marked so.
bool keepsSpace(const QString& text) {
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

} // namespace

struct WorkbookWriter::Sheet {
    QString name;
    std::vector<int> columnStyles;
    std::vector<bool> textColumns;
    std::vector<QByteArray> columnNames; // "A", "B", ... as far as the rows went
    PartSpool spool;
    QByteArray xml; // written, not yet in the spool
    int rows = 0;

    Sheet(const QString& name, const QString& folder) : name(name), spool(folder) {}
    void flush(qsizetype above) {
        if (xml.size() > above) {
            spool.write(xml);
            xml.resize(0);
        }
    }
};

WorkbookWriter::WorkbookWriter(const QString& path) : path_(path), styles_(std::make_unique<StyleTable>()) {
    clearLeftovers(QFileInfo(path_).absolutePath());
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::addSheet(const QString& name, const QStringList& columnFormats) {
    checkSheetName(name, [this](const QString& other) {
        return std::any_of(sheets_.begin(), sheets_.end(), [&](const auto& sheet) {
            return sheet->name.compare(other, Qt::CaseInsensitive) == 0;
        });
    });
    endSheet();
    auto sheet = std::make_unique<Sheet>(name, QFileInfo(path_).absolutePath());
    for (const QString& format : columnFormats) {
        const int id = styles_->numberFormatId(format);
        sheet->columnStyles.push_back(styles_->derive(0, [id](CellFormat& f) { f.numFmtId = id; }));
        sheet->textColumns.push_back(format == u"@");
    }
    QByteArray& xml = sheet->xml;
    xml.reserve(1 << 17);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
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

void WorkbookWriter::addRow(const QStringList& values) {
    Sheet& sheet = *sheets_.back();
    if (sheet.rows == kMaxRows)
        throw Error(
            ("工作表“" + sheet.name + "”的行数超过了" + QString::number(kMaxRows) + "行。").toStdString());
    const int row = ++sheet.rows;
    QByteArray& xml = sheet.xml;
    xml += "<row r=\"";
    appendNumber(xml, row);
    xml += "\">";
    for (qsizetype i = 0; i < values.size(); ++i) {
        const bool formatted = i < static_cast<qsizetype>(sheet.columnStyles.size());
        const Cell cell =
            typedCell(values[i], formatted && sheet.textColumns[i], formatted ? sheet.columnStyles[i] : 0);
        if (cell.kind == CellKind::Empty)
            continue;
        while (static_cast<qsizetype>(sheet.columnNames.size()) <= i)
            sheet.columnNames.push_back(
                columnName(static_cast<int>(sheet.columnNames.size() + 1)).toLatin1());
        xml += "<c r=\"";
        xml += sheet.columnNames[i];
        appendNumber(xml, row);
        xml += '"';
        if (cell.style != 0) {
            xml += " s=\"";
            appendNumber(xml, cell.style);
            xml += '"';
        }
        switch (cell.kind) {
        case CellKind::Number:
            xml += "><v>";
            appendNumber(xml, cell.number);
            xml += "</v></c>";
            break;
        case CellKind::Formula:
            xml += "><f>";
            appendEscaped(xml, cell.formula);
            xml += "</f></c>";
            break;
        default:
            xml += keepsSpace(cell.text) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                         : " t=\"inlineStr\"><is><t>";
            appendEscaped(xml, cell.text);
            xml += "</t></is></c>";
        }
    }
    xml += "</row>";
    sheet.flush(1 << 16);
}

void WorkbookWriter::endSheet() {
    if (sheets_.empty())
        return;
    Sheet& sheet = *sheets_.back();
    if (!sheet.spool.isOpen())
        return;
    sheet.xml += "</sheetData></worksheet>";
    sheet.flush(0);
    sheet.spool.finish(path_);
    sheet.spool.close();
}

void WorkbookWriter::save(Workbook::FileMode mode, const std::function<void(double)>& progress) {
    if (sheets_.empty())
        throw Error("无法保存Excel文件“" + path_.toStdString() + "”：工作簿中没有工作表。");
    endSheet();
    QStringList names;
    for (const auto& sheet : sheets_)
        names.append(sheet->name);
    std::vector<ZipEntry> entries = packageParts(names, false, false, {});
    entries.push_back({"xl/styles.xml", styles_->write()});
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        entries.push_back({QString("xl/worksheets/sheet%1.xml").arg(i + 1), {}, &sheets_[i]->spool});
    writeZip(path_, entries, mode == Workbook::FileMode::Private, progress);
}

} // namespace zv::excel
