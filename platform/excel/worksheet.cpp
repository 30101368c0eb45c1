/*
 * Keeps one sheet's cells, row and column formats, merges and page settings in the sheet data, and
 * changes formats through the shared style table, which derives a new numbered style from an
 * existing one. Writes go through touch. It creates a missing cell and gives it its row's or
 * column's style plus the sheet's font size, so cells written later inherit formats set earlier.
 * Reads use findCell, which never creates anything, and a missing cell falls back to style 0.
 * Column formats live in column spans that ownSpan inserts and splits in column order. Formatting
 * calls restyle the existing cells and also store the format on the row or span for cells written
 * later.
 */
#include "internal.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zv::excel {
namespace {

// True for code units in the listed East Asian and fullwidth blocks, and for either half of a
// surrogate pair.
bool isWide(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || c.isSurrogate();
}

// Width of a text in character units, CJK counting two.
double textUnits(const QString& text) {
    double units = 0;
    // A surrogate pair counts two in all, because its high half is wide and its low half adds
    // nothing; "中a" gives 3.
    for (const QChar c : text)
        units += c.isLowSurrogate() ? 0 : isWide(c) ? 2 : 1;
    return units;
}

// A number roughly as a format code shows it, to measure its width.
QString shownNumber(double value, const QString& format) {
    // Decimals are the zeros right after the first point: "#,##0.00" gives 2, "0.0#" gives 1, and
    // a code without a point gives 0.
    const qsizetype point = format.indexOf('.');
    int decimals = 0;
    if (point >= 0)
        while (point + 1 + decimals < format.size() && format[point + 1 + decimals] == u'0')
            ++decimals;
    // General and "@" show the shortest form; any other code shows the value fixed to those
    // decimals, so 3 under "0.00" becomes "3.00".
    QString text =
        format == u"General" || format == u"@" ? numberText(value) : QString::number(value, 'f', decimals);
    // A code with a comma replaces that text with the C locale's fixed form at the same decimals.
    if (format.contains(u','))
        text = QLocale::c().toString(value, 'f', decimals);
    // The sign goes in front of everything, any minus included, so it is counted in the width.
    if (format.contains(u'￥'))
        text.prepend(u'￥');
    return text;
}

} // namespace

// The sheet keeps only a pointer to the style table, so the table must outlive the sheet.
Worksheet::Worksheet(StyleTable& styles, QString name)
    : data_(std::make_unique<SheetData>()), styles_(&styles) {
    data_->name = std::move(name);
}

Worksheet::~Worksheet() = default;

const QString& Worksheet::name() const {
    return data_->name;
}

namespace {

// Linear scan that returns the first span whose first..last holds the column, or nullptr when none
// does.
const ColumnSpan* spanOf(const SheetData& sheet, int column) {
    for (const ColumnSpan& span : sheet.columns)
        if (span.first <= column && column <= span.last)
            return &span;
    return nullptr;
}

// The span of exactly this one column, split out of a wider span or added.
ColumnSpan& ownSpan(SheetData& sheet, int column) {
    auto& spans = sheet.columns;
    auto it = std::find_if(spans.begin(), spans.end(),
                           [&](const ColumnSpan& s) { return s.first <= column && column <= s.last; });
    // When no span holds the column, a new one-column span goes before the first span ending at or
    // after it, which keeps spans in column order as long as they already were.
    if (it == spans.end()) {
        ColumnSpan span;
        span.first = span.last = column;
        it = spans.insert(std::lower_bound(spans.begin(), spans.end(), column,
                                           [](const ColumnSpan& s, int c) { return s.last < c; }),
                          span);
        return *it;
    }
    // A wider span is split, and the copies keep its width and style. For span 3..7 and column 5,
    // 3..4 is inserted before, and the iterator, invalidated by the insert, is moved back onto
    // 5..7.
    if (it->first < column) {
        ColumnSpan left = *it;
        left.last = column - 1;
        it->first = column;
        it = spans.insert(it, left) + 1;
    }
    // Then 6..7 is inserted after, and the iterator steps back onto 5..5, which is returned.
    if (it->last > column) {
        ColumnSpan right = *it;
        right.first = column + 1;
        it->last = column;
        it = spans.insert(it + 1, right) - 1;
    }
    return *it;
}

} // namespace

// A cell made on first write takes the formats of its row, else of its column.
static Cell& touch(SheetData& sheet, StyleTable& styles, int row, int column) {
    // Positions are 1-based; zero or negative ones throw before any row is created.
    if (row < 1 || column < 1)
        throw Error("无效的单元格位置。");
    // Creates the row if needed; an existing cell is returned as it is, keeping its kind and
    // style.
    Row& r = sheet.rows[row];
    auto found = r.cells.find(column);
    if (found != r.cells.end())
        return found->second;
    Cell cell;
    // A row format wins over a column format; with neither, the cell keeps its default style.
    if (r.style)
        cell.style = *r.style;
    else if (const ColumnSpan* span = spanOf(sheet, column); span && span->style)
        cell.style = *span->style;
    // The sheet-wide size from setFontSize is laid over whichever format was inherited.
    if (sheet.fontSize) {
        cell.style = styles.derive(cell.style, [&](CellFormat& f) {
            Font font = styles.font(f.fontId);
            font.size = *sheet.fontSize;
            f.fontId = styles.fontId(font);
        });
    }
    return r.cells.emplace(column, cell).first->second;
}

// Order matters: empty text empties the cell, a text format keeps even "=1" or "12" as text, a
// lone "=" is not a formula, and only then is a number parsed.
Cell typedCell(const QString& text, bool textFormat, int style) {
    if (text.isEmpty())
        return Cell{CellKind::Empty, {}, 0, false, {}, style};
    if (textFormat)
        return Cell{CellKind::Text, text, 0, false, {}, style};
    if (text.startsWith('=') && text.size() > 1)
        return Cell{CellKind::Formula, {}, 0, false, text.mid(1), style};
    bool number = false;
    // Surrounding blanks are ignored, so " 12.5 " becomes 12.5; a parse that yields an infinite or
    // NaN value leaves the input as text.
    const double value = text.trimmed().toDouble(&number);
    if (number && std::isfinite(value))
        return Cell{CellKind::Number, {}, value, false, {}, style};
    return Cell{CellKind::Text, text, 0, false, {}, style};
}

void Worksheet::setValue(int row, int column, const QString& text) {
    // The cell is touched first so the text-format test sees the style it inherits from its row or
    // column; the new cell keeps that style.
    Cell& cell = touch(*data_, *styles_, row, column);
    const bool textFormat = styles_->numberFormatCode(styles_->format(cell.style).numFmtId) == u"@";
    cell = typedCell(text, textFormat, cell.style);
}

void Worksheet::setNumber(int row, int column, double value) {
    Cell& cell = touch(*data_, *styles_, row, column);
    cell = Cell{CellKind::Number, {}, value, false, {}, cell.style};
}

void Worksheet::setText(int row, int column, const QString& text) {
    Cell& cell = touch(*data_, *styles_, row, column);
    cell = Cell{CellKind::Text, text, 0, false, {}, cell.style};
}

void Worksheet::setBoolean(int row, int column, bool value) {
    Cell& cell = touch(*data_, *styles_, row, column);
    // A boolean keeps 1.0 or 0.0 in the number field, which cellTextOf turns into "1" or "0".
    cell = Cell{CellKind::Boolean, {}, value ? 1.0 : 0.0, false, {}, cell.style};
}

void Worksheet::setFormula(int row, int column, const QString& formula) {
    Cell& cell = touch(*data_, *styles_, row, column);
    // Only one leading "=" is stripped, so "==A1" is stored as "=A1".
    cell =
        Cell{CellKind::Formula, {}, 0, false, formula.startsWith('=') ? formula.mid(1) : formula, cell.style};
}

// Looks up without creating rows or cells, unlike touch, so reads leave the sheet as it is.
static const Cell* findCell(const SheetData& sheet, int row, int column) {
    const auto r = sheet.rows.find(row);
    if (r == sheet.rows.end())
        return nullptr;
    const auto c = r->second.cells.find(column);
    return c == r->second.cells.end() ? nullptr : &c->second;
}

CellKind Worksheet::kind(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    return cell ? cell->kind : CellKind::Empty;
}

QString cellTextOf(const Cell& cell) {
    switch (cell.kind) {
    case CellKind::Number:
        return numberText(cell.number);
    case CellKind::Boolean:
        return cell.number != 0 ? "1" : "0";
    case CellKind::Formula:
        // A formula shows its cached number when it has one, else the text it holds.
        return cell.cachedNumber ? numberText(cell.number) : cell.text;
    default:
        return cell.text;
    }
}

QString Worksheet::cellText(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    return cell ? cellTextOf(*cell) : QString();
}

QString Worksheet::formula(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    return cell && cell->kind == CellKind::Formula ? cell->formula : QString();
}

int Worksheet::lastRow() const {
    // Rows are in ascending order, so the first row from the end with a non-empty cell is the
    // last. Rows that hold only empty formatted cells, such as those setThinBorders makes, do not
    // count.
    for (auto it = data_->rows.rbegin(); it != data_->rows.rend(); ++it)
        for (const auto& [column, cell] : it->second.cells)
            if (cell.kind != CellKind::Empty)
                return it->first;
    return 0;
}

int Worksheet::lastColumn() const {
    // Every row is scanned, since any row may hold the widest column; empty cells are skipped.
    int last = 0;
    for (const auto& [number, row] : data_->rows)
        for (const auto& [column, cell] : row.cells)
            if (cell.kind != CellKind::Empty)
                last = std::max(last, column);
    return last;
}

namespace {

// Applies a change to the formats of every cell for which `where` holds.
template <typename Where>
void restyleCells(SheetData& sheet, StyleTable& styles, Where where,
                  const std::function<void(CellFormat&)>& change) {
    // Each matching cell's style is replaced by the one the style table derives from it with the
    // change.
    for (auto& [number, row] : sheet.rows)
        for (auto& [column, cell] : row.cells)
            if (where(number, column))
                cell.style = styles.derive(cell.style, change);
}

} // namespace

void Worksheet::setFontSize(double points) {
    // Stored first so that cells touch creates later also get the size; then existing cells, row
    // formats and column formats are all re-derived.
    data_->fontSize = points;
    auto change = [&](CellFormat& f) {
        Font font = styles_->font(f.fontId);
        font.size = points;
        f.fontId = styles_->fontId(font);
    };
    restyleCells(
        *data_, *styles_, [](int, int) { return true; }, change);
    for (auto& [number, row] : data_->rows)
        if (row.style)
            row.style = styles_->derive(*row.style, change);
    for (ColumnSpan& span : data_->columns)
        if (span.style)
            span.style = styles_->derive(*span.style, change);
}

void Worksheet::setRowBold(int row) {
    auto change = [&](CellFormat& f) {
        Font font = styles_->font(f.fontId);
        font.bold = true;
        f.fontId = styles_->fontId(font);
    };
    // Creates the row if it is missing, so the bold format also applies to cells written into it
    // later.
    Row& r = data_->rows[row];
    int base = r.style.value_or(0);
    // A row without a format starts from style 0, with the sheet font size laid on when one is
    // set.
    if (!r.style && data_->fontSize)
        base = styles_->derive(0, [&](CellFormat& f) {
            Font font = styles_->font(f.fontId);
            font.size = *data_->fontSize;
            f.fontId = styles_->fontId(font);
        });
    r.style = styles_->derive(base, change);
    // Only existing cells of this row are restyled; column formats are left as they are.
    restyleCells(
        *data_, *styles_, [&](int n, int) { return n == row; }, change);
}

void Worksheet::setColumnNumberFormat(int column, const QString& format) {
    // Every change below sets this one id for the code.
    const int id = styles_->numberFormatId(format);
    auto change = [id](CellFormat& f) {
        f.numFmtId = id;
    };
    // Cells of formatted rows exist in Excel once a column format crosses them.
    for (auto& [number, row] : data_->rows)
        if (row.style)
            touch(*data_, *styles_, number, column);
    // The cells touched above exist before this runs, so they get the format too. The touch loop
    // does not disturb iteration, because touch only indexes rows already in the map.
    restyleCells(
        *data_, *styles_, [&](int, int c) { return c == column; }, change);
    // The column's own span keeps the format for cells written later; a wider span is split so its
    // neighbours keep theirs.
    ColumnSpan& span = ownSpan(*data_, column);
    span.style = styles_->derive(span.style.value_or(0), change);
}

void Worksheet::setHorizontalAlignment(int firstColumn, int lastColumn, HAlign alignment) {
    // Indexed by the enum value, so this order must match HAlign's: General, Left, Center, Right.
    static const char* const names[] = {"general", "left", "center", "right"};
    const QString value = names[static_cast<int>(alignment)];
    // Drops any horizontal entry, then puts the new one first; General leaves none, which reads
    // back as General.
    auto change = [&](CellFormat& f) {
        f.alignment.removeIf([](const auto& a) { return a.first == u"horizontal"; });
        if (alignment != HAlign::General)
            f.alignment.prepend({"horizontal", value});
    };
    restyleCells(
        *data_, *styles_, [&](int, int c) { return firstColumn <= c && c <= lastColumn; }, change);
    // Each column of the range gets its own span, splitting wider spans; row formats are not
    // changed.
    for (int column = firstColumn; column <= lastColumn; ++column) {
        ColumnSpan& span = ownSpan(*data_, column);
        span.style = styles_->derive(span.style.value_or(0), change);
    }
}

void Worksheet::setThinBorders(const CellRange& range) {
    // Every cell of the range is touched, so empty cells are created to carry the border; they
    // stay Empty for lastRow and lastColumn.
    const int border = styles_->thinBorderId();
    for (int row = range.firstRow; row <= range.lastRow; ++row)
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            Cell& cell = touch(*data_, *styles_, row, column);
            cell.style = styles_->derive(cell.style, [border](CellFormat& f) { f.borderId = border; });
        }
}

void Worksheet::setRowHeight(int firstRow, int lastRow, double points) {
    // Rows are created as needed to hold the height.
    for (int row = firstRow; row <= lastRow; ++row)
        data_->rows[row].height = points;
}

void Worksheet::autoFitColumns(int firstColumn, int lastColumn) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
        // The widest shown text of the column, in 11-point character units.
        double units = 0;
        for (const auto& [number, row] : data_->rows) {
            const auto found = row.cells.find(column);
            if (found == row.cells.end() || found->second.kind == CellKind::Empty)
                continue;
            const Cell& cell = found->second;
            const CellFormat& format = styles_->format(cell.style);
            // Numbers are measured as their format would show them; other kinds are measured by
            // their cell text.
            const QString shown = cell.kind == CellKind::Number
                                      ? shownNumber(cell.number, styles_->numberFormatCode(format.numFmtId))
                                      : cellText(number, column);
            // Scaled by font size over 11: "12345.60" is 8 units at 11 points and 16 at 22.
            units = std::max(units, textUnits(shown) * styles_->font(format.fontId).size / 11.0);
        }
        // Columns without shown values keep their width; others get the rounded-up units plus 2,
        // at most 255, so 8 units give 10.
        if (units > 0)
            ownSpan(*data_, column).width = std::min(255.0, std::ceil(units) + 2);
    }
}

void Worksheet::mergeCells(const CellRange& range) {
    // Stored as given, after the earlier ones.
    data_->merges.push_back(range);
}

QString Worksheet::numberFormat(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    // A cell that does not exist reads as style 0.
    return styles_->numberFormatCode(styles_->format(cell ? cell->style : 0).numFmtId);
}

double Worksheet::fontSize(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    return styles_->font(styles_->format(cell ? cell->style : 0).fontId).size;
}

bool Worksheet::isBold(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    return styles_->font(styles_->format(cell ? cell->style : 0).fontId).bold;
}

bool Worksheet::hasThinBorders(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    // Unlike the other reads, a missing cell has no borders, whatever style 0 holds.
    return cell && styles_->isThinBorder(styles_->format(cell->style).borderId);
}

HAlign Worksheet::horizontalAlignment(int row, int column) const {
    const Cell* cell = findCell(*data_, row, column);
    // The first horizontal entry decides; a value other than center, left or right reads as
    // General.
    for (const auto& [name, value] : styles_->format(cell ? cell->style : 0).alignment)
        if (name == u"horizontal")
            return value == u"center"  ? HAlign::Center
                   : value == u"left"  ? HAlign::Left
                   : value == u"right" ? HAlign::Right
                                       : HAlign::General;
    return HAlign::General;
}

double Worksheet::rowHeight(int row) const {
    const auto found = data_->rows.find(row);
    // 0 for a row that does not exist; a row that exists reports its stored height.
    return found == data_->rows.end() ? 0 : found->second.height;
}

double Worksheet::columnWidth(int column) const {
    const ColumnSpan* span = spanOf(*data_, column);
    // The width of the first span holding the column, or 0 when none does.
    return span ? span->width : 0;
}

const std::vector<CellRange>& Worksheet::mergedRanges() const {
    return data_->merges;
}

void Worksheet::insertRow(int row) {
    auto& rows = data_->rows;
    std::map<int, Row> moved;
    // Rows at or below the insert point move into a separate map with keys one higher and are
    // erased here.
    for (auto it = rows.begin(); it != rows.end();) {
        if (it->first >= row) {
            moved.emplace(it->first + 1, std::move(it->second));
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    // Keys cannot clash on merge, because every key left here is below row and every moved key is
    // above it.
    rows.merge(moved);
    // The new row looks like the one above it.
    if (const auto above = rows.find(row - 1); above != rows.end()) {
        Row fresh;
        fresh.height = above->second.height;
        fresh.style = above->second.style;
        for (const auto& [column, cell] : above->second.cells)
            fresh.cells[column].style = cell.style;
        rows[row] = std::move(fresh);
    }
    // Every formula in the sheet is rewritten by shiftFormulaRows for the insert point; the fresh
    // row's cells are Empty and are skipped.
    for (auto& [number, r] : rows)
        for (auto& [column, cell] : r.cells)
            if (cell.kind == CellKind::Formula)
                cell.formula = shiftFormulaRows(cell.formula, row);
    // Each edge at or past the insert point moves down: rows 3–5 become 3–6 when inserting at 4
    // and 4–6 when inserting at 3, and merges above stay.
    for (CellRange& range : data_->merges) {
        if (range.firstRow >= row)
            ++range.firstRow;
        if (range.lastRow >= row)
            ++range.lastRow;
    }
}

PageSetup& Worksheet::pageSetup() {
    // Returns the sheet's own settings, so changes made through the reference are kept.
    return data_->page;
}

const PageSetup& Worksheet::pageSetup() const {
    return data_->page;
}

} // namespace zv::excel
