#pragma once

// Excel workbooks as .xlsx files: create, open, change and save them the way the programs drove
// Excel: cells by row and column (1-based), number formats, fonts, borders, row heights, column
// widths, page setup and row inserts. Styles, merges and page settings of a workbook that was
// opened survive a save.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::excel {

// A workbook that cannot be opened, read or saved, or a misuse (a bad sheet name); what() is a
// message for the user that names the file where there is one.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rows and columns a worksheet holds.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Column letters: 1 → "A", 26 → "Z", 27 → "AA", 702 → "ZZ", 703 → "AAA".
QString columnName(int column);

enum class CellKind { Empty, Number, Text, Boolean, Formula, Error };
enum class HAlign { General, Left, Center, Right };

struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;
    bool operator==(const CellRange&) const = default;
};

struct PageSetup {
    bool landscape = false;
    int fitToWidth = 0; // pages; 0 with fitToHeight 0: printed at its zoom, not fitted
    int fitToHeight = 0;
};

class StyleTable;
struct Cell;
struct SheetData;

class Worksheet {
public:
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const QString& name() const;

    // A value as typed into Excel: in a cell formatted "@" it is text; elsewhere "=..." is a formula
    // and text that reads as a number becomes a number; anything else is text. "" empties the cell.
    void setValue(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    void setText(int row, int column, const QString& text);
    void setBoolean(int row, int column, bool value);
    void setFormula(int row, int column, const QString& formula); // with or without the leading "="

    CellKind kind(int row, int column) const;
    // The value as text: numbers in their shortest C-locale form ("12.5", "3"), booleans "1"/"0",
    // formulas their last computed value ("" when the file holds none), errors as Excel shows them.
    QString cellText(int row, int column) const;
    QString formula(int row, int column) const; // without "=", "" when the cell holds no formula
    int lastRow() const;                        // 0 on an empty sheet
    int lastColumn() const;

    // Formatting. Column and row formats apply to the cells there and to the cells written later.
    void setFontSize(double points); // every cell of the sheet
    void setRowBold(int row);
    void setColumnNumberFormat(int column, const QString& format);
    void setHorizontalAlignment(int firstColumn, int lastColumn, HAlign alignment);
    void setThinBorders(const CellRange& range);
    void setRowHeight(int firstRow, int lastRow, double points);
    // Widths that fit the shown texts; CJK characters count as two.
    void autoFitColumns(int firstColumn, int lastColumn);
    void mergeCells(const CellRange& range);

    // What the formatting of a cell amounts to.
    QString numberFormat(int row, int column) const;
    double fontSize(int row, int column) const;
    bool isBold(int row, int column) const;
    bool hasThinBorders(int row, int column) const;
    HAlign horizontalAlignment(int row, int column) const;
    double rowHeight(int row) const;      // 0 when the row has the default height
    double columnWidth(int column) const; // 0 when the column has the default width
    const std::vector<CellRange>& mergedRanges() const;

    // Inserts an empty row before `row`: the rows from there move down one with their cells,
    // styles, heights and merges, formulas follow the cells they refer to, and the new row takes the
    // formats of the row above it.
    void insertRow(int row);

    PageSetup& pageSetup();
    const PageSetup& pageSetup() const;

private:
    friend class Workbook;
    Worksheet(StyleTable& styles, QString name);
    std::unique_ptr<SheetData> data_;
    StyleTable* styles_;
};

class Workbook {
public:
    Workbook(); // no sheets yet
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    static Workbook open(const QString& path);

    // A new sheet after the others. Names are 1 to 31 characters without []:*?/\ and unique
    // regardless of case.
    Worksheet& addSheet(const QString& name);
    Worksheet* sheet(const QString& name); // regardless of case; nullptr when there is none
    int sheetCount() const;
    Worksheet& sheetAt(int index);

    enum class FileMode { Shared, Private }; // Private: readable by the owner only (0600)
    // Writes a temporary file beside the target and renames it over the target.
    void save(const QString& path, FileMode mode = FileMode::Shared) const;

private:
    struct Parts;
    std::unique_ptr<StyleTable> styles_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    std::unique_ptr<Parts> parts_;
};

class ZipReader;
class SharedStrings;

// The rows of one sheet of a WorkbookReader, one at a time in the order of the file.
class SheetRows {
public:
    ~SheetRows();
    SheetRows(SheetRows&&) noexcept;

    // Moves to the next row the file holds; false after the last. Throws Error naming the file.
    bool next();
    int row() const; // of the row moved to
    CellKind kind(int column) const;
    QString cellText(int column) const; // as Worksheet::cellText
    int lastColumn() const;             // 0 for a row without cells
    int percentRead() const;            // of the sheet's part, 0 to 100

private:
    friend class WorkbookReader;
    struct State;
    explicit SheetRows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A workbook read as it unpacks: sheets row by row, never a whole part in memory, whatever the file
// holds. Every refusal is an Error that names the file (see Workbook::open).
class WorkbookReader {
public:
    explicit WorkbookReader(const QString& path);
    ~WorkbookReader();

    bool hasSheet(const QString& name) const; // regardless of case
    // The rows a WorkbookWriter wrote into the sheet, while the sheet holds just what it wrote; nullopt
    // for a sheet that any other program wrote or changed.
    std::optional<int> rowsWritten(const QString& sheetName) const;
    // The rows the writer's record of the sheet tells, also after another program saved the workbook
    // since and kept the record; nullopt for a sheet without one. A record counts for the sheet it
    // names, whatever number other programs left it; an older writer's record, which names none, only
    // while the sheet is as written.
    std::optional<int> rowsRecorded(const QString& sheetName) const;
    // Unpacks these sheets once without keeping them, so that a compression bomb or a damaged part is
    // refused before anything is read from them. progress(done, total) counts packed bytes.
    void check(const QStringList& sheetNames, const std::function<void(qint64, qint64)>& progress = {});
    // A digest (SHA-256, hex) of what the sheet holds, its shared strings included, once check() has
    // unpacked it; "" before.
    QString sheetDigest(const QString& sheetName) const;
    // The sheet's rows from the first; a sheet can be read again from the start.
    SheetRows rows(const QString& sheetName);

private:
    struct SheetPart {
        QString name;
        QString part;
        std::optional<int> rowsRecorded; // as rowsRecorded() tells it
        bool unchanged = false;          // the part holds just what the writer wrote
        QString digest;                  // by check()
    };
    const SheetPart* sheetPart(const QString& sheetName) const;
    QString partOf(const QString& sheetName) const;

    std::unique_ptr<ZipReader> zip_;
    std::unique_ptr<SharedStrings> strings_;
    std::vector<SheetPart> sheets_;
};

// A workbook written as its sheets' rows come: no sheet is held in memory, each goes packed into a
// temporary file beside the target until save().
class WorkbookWriter {
public:
    // With a `record` (a file that notes the temporary files writers create), what writers that ended
    // without cleaning up (killed part way) left is cleared, wherever they wrote: only the files they
    // noted there, never another. This writer notes its own there.
    explicit WorkbookWriter(const QString& path, const QString& record = {});
    ~WorkbookWriter();

    // A new sheet after the others, its columns formatted with these codes ("@" text, "#,##0_ "...);
    // names as Workbook::addSheet takes them.
    void addSheet(const QString& name, const QStringList& columnFormats);
    // The next row of the last sheet: values as Worksheet::setValue takes them.
    void addRow(const QStringList& values);
    // The same with the values in UTF-8, as the database gives them: a text column's value goes into
    // the sheet as it comes, an empty text as a cell of its own; nullopt (NULL) leaves the cell out.
    void addUtf8Row(const std::vector<std::optional<std::string>>& values);
    // Writes the file as Workbook::save does; progress(0 to 1) follows the packing where given. The
    // sheets' spools go with it: a writer saves once.
    void save(Workbook::FileMode mode = Workbook::FileMode::Shared,
              const std::function<void(double)>& progress = {});

private:
    struct Sheet;
    Sheet& beginRow();
    void addCell(Sheet& sheet, qsizetype column, const Cell& cell);
    void addText(Sheet& sheet, qsizetype column, int style, std::string_view utf8);
    void endRow(Sheet& sheet);
    void endSheet();

    QString path_;
    QString record_;
    std::unique_ptr<StyleTable> styles_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

} // namespace zv::excel
