#include "internal.h"

#include <QFileInfo>

namespace zv::excel {

struct WorkbookWriter::Sheet {
    QString name;
    std::vector<int> columnStyles;
    std::vector<bool> textColumns;
    PartSpool spool;
    QXmlStreamWriter xml;
    int rows = 0;

    Sheet(const QString& name, const QString& folder) : name(name), spool(folder), xml(&spool) {}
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
    QXmlStreamWriter& w = sheet->xml;
    w.writeStartDocument("1.0", true);
    w.writeStartElement("worksheet");
    w.writeAttribute("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    w.writeAttribute("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    if (!columnFormats.isEmpty()) {
        w.writeStartElement("cols");
        for (std::size_t i = 0; i < sheet->columnStyles.size(); ++i) {
            w.writeEmptyElement("col");
            w.writeAttribute("min", QString::number(i + 1));
            w.writeAttribute("max", QString::number(i + 1));
            w.writeAttribute("style", QString::number(sheet->columnStyles[i]));
        }
        w.writeEndElement();
    }
    w.writeStartElement("sheetData");
    sheets_.push_back(std::move(sheet));
}

void WorkbookWriter::addRow(const QStringList& values) {
    Sheet& sheet = *sheets_.back();
    if (sheet.rows == kMaxRows)
        throw Error(
            ("工作表“" + sheet.name + "”的行数超过了" + QString::number(kMaxRows) + "行。").toStdString());
    const int row = ++sheet.rows;
    sheet.xml.writeStartElement("row");
    sheet.xml.writeAttribute("r", QString::number(row));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const bool formatted = i < static_cast<qsizetype>(sheet.columnStyles.size());
        const Cell cell =
            typedCell(values[i], formatted && sheet.textColumns[i], formatted ? sheet.columnStyles[i] : 0);
        if (cell.kind != CellKind::Empty)
            writeCell(sheet.xml, row, static_cast<int>(i + 1), cell, nullptr, nullptr);
    }
    sheet.xml.writeEndElement();
}

void WorkbookWriter::endSheet() {
    if (sheets_.empty())
        return;
    Sheet& sheet = *sheets_.back();
    if (!sheet.spool.isOpen())
        return;
    sheet.xml.writeEndElement(); // sheetData
    sheet.xml.writeEndDocument();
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
