/*
 * Converts between A1-style cell references and row and column numbers, renumbers row references
 * in a formula when a row is inserted, and writes numbers as text. parseCellRef is the one parser:
 * parseRange calls it for each end of a range, and shiftFormulaRows calls it on every name-like
 * token to decide whether to renumber it. cellRef and rangeRef go the other way through
 * columnName.
 */
#include "internal.h"

#include <charconv>

namespace zv::excel {

// Bijective base 26 with no zero digit. For example, 28 gives (27 % 26) = 1 → 'B', then n = 27 /
// 26 = 1 → 'A', so the result is "AB". A column of 0 or below gives an empty name.
QString columnName(int column) {
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

bool parseCellRef(QStringView ref, int& row, int& column) {
    qsizetype i = 0;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    column = 0;
    const qsizetype lettersStart = i;
    // At most three letters are read, and they may be lower case. In "ABCD1" the rest "D1" is not
    // a number, so the reference fails.
    while (i < ref.size() && ref[i].toUpper() >= u'A' && ref[i].toUpper() <= u'Z' && i - lettersStart < 3)
        column = column * 26 + (ref[i++].toUpper().unicode() - u'A' + 1);
    if (i == lettersStart)
        return false;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    // ok is tested first, so front() is never taken of an empty rest. The digit test rejects a
    // sign or a space that toInt would accept.
    return ok && row > 0 && ref.mid(i).front().isDigit();
}

QString cellRef(int row, int column) {
    return columnName(column) + QString::number(row);
}

CellRange parseRange(QStringView ref) {
    CellRange range;
    const auto colon = ref.indexOf(u':');
    const QStringView first = colon < 0 ? ref : ref.left(colon);
    const QStringView last = colon < 0 ? ref : ref.mid(colon + 1);
    if (!parseCellRef(first, range.firstRow, range.firstColumn) ||
        !parseCellRef(last, range.lastRow, range.lastColumn))
        throw Error("无效的单元格区域：" + ref.toString().toStdString());
    return range;
}

QString rangeRef(const CellRange& range) {
    const QString first = cellRef(range.firstRow, range.firstColumn);
    // A one-cell range is written without a colon, which parseRange reads back as the same range.
    if (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn)
        return first;
    return first + ':' + cellRef(range.lastRow, range.lastColumn);
}

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$';
}

} // namespace

QString shiftFormulaRows(const QString& formula, int row) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = formula.size();
    while (i < n) {
        const QChar c = formula[i];
        // A doubled quote is stepped over as a pair. An unclosed literal is copied to the end and
        // i passes n, which ends the loop.
        if (c == u'"') { // string literal, "" inside it is a quote
            qsizetype j = i + 1;
            while (j < n && !(formula[j] == u'"' && (j + 1 >= n || formula[j + 1] != u'"')))
                j += formula[j] == u'"' ? 2 : 1;
            out += formula.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (!isNameChar(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isNameChar(formula[j]))
            ++j;
        const QStringView token = QStringView(formula).mid(i, j - i);
        int r = 0, col = 0;
        // A token followed by '(' is a function name, such as LOG10, and is never renumbered.
        const bool function = j < n && formula[j] == u'(';
        // For example, with row 3, "A$3+B2" becomes "A$4+B2": only the trailing digits are
        // replaced, and the letters and $ marks stay.
        if (!function && parseCellRef(token, r, col) && r >= row) {
            // Keep the $ marks and letters, replace the row digits.
            qsizetype digits = token.size();
            while (digits > 0 && token[digits - 1].isDigit())
                --digits;
            out += token.left(digits).toString() + QString::number(r + 1);
        } else {
            out += token.toString();
        }
        i = j;
    }
    return out;
}

QString numberText(double value) {
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back to the same double. It
    // ignores the locale, and 64 bytes holds any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace zv::excel
