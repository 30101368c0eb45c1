// Workbooks users bring (backups to restore, price tables to import): any file opens as a workbook or
// gives zv::excel::Error; what opens can be read cell by cell, saved, and opens again with the same
// sheets and texts. The first byte chooses the whole file, or the parts of a workbook put into a
// well-formed package (workbook, its relationships, a sheet, shared strings, styles, separated by NUL).
#include "fuzz_input.h"
#include "internal.h"
#include "xlsx.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace excel = zv::excel;

QString fileIn(const zv::fuzz::TemporaryFolder& folder, const char* name) {
    return QString::fromStdString((folder.path / name).string());
}

QByteArray bytesOf(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void writeInput(zv::fuzz::Input& input, const QString& path) {
    if (input.byte() & 1) {
        std::vector<excel::ZipEntry> entries;
        for (const char* name : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                 "xl/sharedStrings.xml", "xl/styles.xml"})
            entries.push_back({name, bytesOf(input.piece('\0'))});
        excel::writeZip(path, entries, false);
    } else {
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << input.rest();
    }
}

constexpr int kReadRows = 40;
constexpr int kReadColumns = 20;

QStringList textsOf(excel::Workbook& book) {
    QStringList texts;
    for (int i = 0; i < book.sheetCount(); ++i) {
        excel::Worksheet& sheet = book.sheetAt(i);
        texts << sheet.name();
        const int rows = std::min(sheet.lastRow(), kReadRows);
        const int columns = std::min(sheet.lastColumn(), kReadColumns);
        for (int row = 1; row <= rows; ++row)
            for (int column = 1; column <= columns; ++column) {
                texts << sheet.cellText(row, column) << sheet.formula(row, column);
                (void)sheet.numberFormat(row, column);
                (void)sheet.isBold(row, column);
            }
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zv::fuzz::TemporaryFolder folder("workbook");
    zv::fuzz::Input input(data, size);
    const QString path = fileIn(folder, "in.xlsx");
    writeInput(input, path);
    excel::Workbook book;
    try {
        book = excel::Workbook::open(path);
    } catch (const excel::Error&) {
        return 0;
    }
    const QStringList texts = textsOf(book);
    if (book.sheetCount() == 0)
        return 0;
    const QString copy = fileIn(folder, "copy.xlsx");
    book.save(copy);
    excel::Workbook again = excel::Workbook::open(copy);
    if (textsOf(again) != texts)
        std::abort();
    return 0;
}
