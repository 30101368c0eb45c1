// The backup and restore services of the service object: tables to and from workbook sheets.
#include "CheckedSave.h"
#include "PageHandoff.h"
#include "ProgramFolder.h"
#include "RestoreLocks.h"
#include "SysTables.h"
#include "TDM.h"
#include "TfmWait.h"
#include "excel/xlsx.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/prepared_statement.h"
#include "odbc/transaction_retry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QUuid>
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using zv::odbc::Column;
using zv::odbc::Value;
using zv::odbc::ValueKind;

std::string quoted(const QString& name) {
    return zv::odbc::quoteIdentifier(name.toStdString());
}

QString nameOf(const Column& column) {
    return QString::fromStdString(column.name);
}

// How a cell's text becomes a column's value.
enum class ValueClass { Text, Integer, Number, Time };

ValueClass classOf(const Column& column) {
    switch (column.kind) {
    case ValueKind::Integer:
        return ValueClass::Integer;
    case ValueKind::Decimal:
    case ValueKind::Float:
        return ValueClass::Number;
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
        return ValueClass::Time;
    default:
        return ValueClass::Text;
    }
}

// A date or time that Excel keeps as a serial number of days since 1899-12-30.
QString serialDateText(double serial, ValueKind kind) {
    const QDateTime at =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qRound64(serial * 86400000.0));
    switch (kind) {
    case ValueKind::Date:
        return at.toString("yyyy-MM-dd");
    case ValueKind::Time:
        return at.toString("HH:mm:ss");
    default:
        return at.toString("yyyy-MM-dd HH:mm:ss");
    }
}

// How a sheet's cells are read. A sheet the backup wrote holds each value exactly: no cell is NULL,
// an empty cell's text ''. In one another program saved since, that still carries the backup's record,
// a text is read as the cell holds it and only an empty cell is in doubt: it is read as in a sheet made
// by hand. There the text is trimmed and an empty cell is NULL, or '' in a text column that takes no
// NULL.
enum class Reading { Written, SavedSince, ByHand };

// The value a cell restores into a column; nullopt: the text is not a number in a number column.
std::optional<Value> cellValue(const zv::excel::SheetRows& sheet, int column, const Column& field,
                               Reading reading) {
    const bool exact = reading == Reading::Written;
    if (exact && sheet.kind(column) == zv::excel::CellKind::Empty)
        return Value();
    const QString text =
        reading == Reading::ByHand ? sheet.cellText(column).trimmed() : sheet.cellText(column);
    if (text.isEmpty()) {
        const bool empty = exact || (classOf(field) == ValueClass::Text && !field.nullable);
        return empty ? Value(std::string()) : Value();
    }
    bool ok = false;
    switch (classOf(field)) {
    case ValueClass::Integer: {
        const qlonglong number = text.toLongLong(&ok);
        return ok ? std::optional(Value(number)) : std::nullopt;
    }
    case ValueClass::Number: {
        const double number = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // The backup's text goes in whole, past what a double holds.
        return Value(reading != Reading::ByHand
                         ? text.toStdString()
                         : QString::number(number, 'g', QLocale::FloatingPointShortest).toStdString());
    }
    case ValueClass::Time:
        if (sheet.kind(column) == zv::excel::CellKind::Number)
            return Value(serialDateText(text.toDouble(), field.kind).toStdString());
        return Value(text.toStdString());
    default:
        return Value(text.toStdString());
    }
}

// "价格（E3）不是数字：八百"
QString notANumberText(const zv::excel::SheetRows& sheet, int column, const Column& field) {
    return QString("%1（%2%3）不是数字：%4")
        .arg(nameOf(field), zv::excel::columnName(column))
        .arg(sheet.row())
        .arg(sheet.cellText(column));
}

// A row that cannot go in, with what the user is told.
struct RowRefused {
    QString reason;
};

// A sheet made by hand ends at the first row whose column A is empty or reads "end".
bool endsSheet(const zv::excel::SheetRows& sheet) {
    const QString first = sheet.cellText(1).trimmed();
    return first.isEmpty() || first.compare("end", Qt::CaseInsensitive) == 0;
}

// Whether the row `endedAt` beside its first cell, or a row after it up to `last`, from the one the
// sheet stands on, holds a value.
bool valuesFollow(zv::excel::SheetRows& sheet, int endedAt, int last) {
    do {
        if (sheet.row() > last)
            return false;
        for (int column = sheet.row() == endedAt ? 2 : 1;
             sheet.row() >= endedAt && column <= sheet.lastColumn(); ++column)
            if (!sheet.cellText(column).trimmed().isEmpty())
                return true;
    } while (sheet.next());
    return false;
}

// Rows inserted with one array of parameters in the modes that only insert.
constexpr std::size_t kBatchRows = 500;

// A row read for the insert: its values, or why it is refused.
struct ReadRow {
    int row;
    zv::odbc::Params values;
    std::optional<QString> refused;
};

// Rows read for the insert, up to the sheet's row `lastRow` and `percent` of its part.
struct ReadPage {
    std::vector<ReadRow> rows;
    int percent = 0;
    int lastRow = 0;
};

// Row 1 of the sheet: each header's first column by its name without case, up to the first empty
// header. Moves to the row after it.
QHash<QString, int> headerColumns(zv::excel::SheetRows& sheet) {
    QHash<QString, int> headers;
    if (!sheet.next() || sheet.row() != 1)
        return headers;
    for (int column = 1; column <= sheet.lastColumn(); ++column) {
        const QString name = sheet.cellText(column);
        if (name.isEmpty())
            break;
        if (const QString key = name.toCaseFolded(); !headers.contains(key))
            headers.insert(key, column);
    }
    return headers;
}

// The restore of the user table replaces rows: their roles stay (the delete trigger keeps them while
// this session variable is set).
class KeepDependentRows {
public:
    explicit KeepDependentRows(bool keep) : keep_(keep) {
        if (keep_)
            DM->ado.exec("set @zv_restore = 1");
    }
    ~KeepDependentRows() {
        if (!keep_)
            return;
        try {
            DM->ado.exec("set @zv_restore = null");
        } catch (const zv::odbc::Error&) {
            // The connection is gone; the variable went with it.
        }
    }
    KeepDependentRows(const KeepDependentRows&) = delete;
    KeepDependentRows& operator=(const KeepDependentRows&) = delete;

private:
    bool keep_;
};

// Ends one table's restore with its changes rolled back: the reason to tell, or "" when it was told.
struct TableLeftUnchanged {
    QString told;
};

// The restore's mark in restore_mark, among what it wrote.
const QString kMark = "标记";

// Whether the restore that wrote `written` committed: its mark is there.
std::optional<QString> restoredFound(const hestova::CheckedSave::Written& written, const QString& sheetName) {
    if (!written.contains(kMark)) // kept by an earlier version of the program
        throw hestova::SaveOutcomeUncertain(
            (sheetName + "恢复时与数据库的连接中断，无法核对是否已经恢复，请核对该表。").toStdString());
    if (DM->ado.queryText("select count(*) from restore_mark where 标记=?",
                          {written.value(kMark).toStdString()}) == "0")
        return std::nullopt;
    return sheetName;
}

QString modeName(TfmWait::ImportMode mode) {
    switch (mode) {
    case TfmWait::ImportMode::Append:
        return "追加";
    case TfmWait::ImportMode::Cover:
        return "覆盖";
    case TfmWait::ImportMode::Update:
        return "修改";
    default:
        return "删除";
    }
}

qlonglong tableRows(const QString& table) {
    return QString::fromStdString(DM->ado.queryText("select count(*) from " + quoted(table))).toLongLong();
}

// How the reading of a sheet's data rows ended.
enum class SheetEnd {
    Stopped,        // `use` said so
    Whole,          // at the sheet's end
    ShortOfWritten, // a sheet the backup wrote, before the rows it wrote
    CutShort,       // a sheet saved since, at a hand-made end with rows the backup wrote after it
};

// Reads the sheet's data rows from row 2, `use` at each while it returns true; `row` is where the
// reading ended. A sheet as the backup wrote it (`written`: its last row) is read to that row, any other
// to its first row whose column A is empty or reads "end" (`recorded`: the backup's last row, in a
// sheet another program saved since).
template <class Use>
SheetEnd readDataRows(zv::excel::SheetRows& sheet, std::optional<int> written, std::optional<int> recorded,
                      int& row, const Use& use) {
    row = 2;
    bool rowsAfter = false;
    while ((rowsAfter = sheet.next())) {
        if (sheet.row() < 2)
            continue;
        if (written && row > *written)
            return SheetEnd::Whole;
        // A row the file leaves out is an empty row.
        if (sheet.row() != row || (!written && endsSheet(sheet)))
            break;
        if (!use())
            return SheetEnd::Stopped;
        ++row;
    }
    if (written && row <= *written)
        return SheetEnd::ShortOfWritten;
    if (!written && recorded && row <= *recorded && rowsAfter && valuesFollow(sheet, row, *recorded))
        return SheetEnd::CutShort;
    return SheetEnd::Whole;
}

// The data rows a restore reads from the sheet, counted up to `limit`; nullopt for a backup saved since
// that ends before the rows it recorded while values follow (its restore keeps the table).
std::optional<qlonglong> sheetRows(zv::excel::WorkbookReader& workbook, const QString& sheetName,
                                   qlonglong limit) {
    if (const std::optional<int> written = workbook.rowsWritten(sheetName))
        return *written - 1;
    zv::excel::SheetRows sheet = workbook.rows(sheetName);
    int row = 2;
    if (readDataRows(sheet, std::nullopt, workbook.rowsRecorded(sheetName), row,
                     [&] { return row - 2 < limit; }) == SheetEnd::CutShort)
        return std::nullopt;
    return row - 2;
}

// A keyless row's values as one key, byte for byte.
QByteArray signature(const zv::odbc::Params& values) {
    QByteArray text;
    for (const Value& value : values) {
        const std::string cell = value.toText();
        text += value.isNull() ? QByteArray("-;")
                               : QByteArray::number(cell.size()) + ':' + QByteArray::fromStdString(cell);
    }
    return text;
}

// Sheet rows for the clerk: "3、7、12", the first ten of more with their count.
QString rowList(const QList<int>& rows) {
    QStringList named;
    for (const int row : rows.mid(0, 10))
        named.append(QString::number(row));
    return rows.size() > 10 ? named.join("、") + QString("等%1").arg(rows.size()) : named.join("、");
}

void appendLine(QPlainTextEdit* memo, const QString& line) {
    if (memo)
        memo->appendPlainText(line);
}

// A unique key of the table: its columns, and whether one of them may be empty (NULL). A row with an
// empty column in it is not held by it: the database takes any number of such rows.
struct UniqueKey {
    QStringList columns;
    bool nullable = false;
};

QList<UniqueKey> uniqueKeys(const QString& table) {
    const zv::odbc::ResultSet columns = DM->ado.query(
        "select index_name,column_name,nullable='YES' from information_schema.statistics where "
        "table_schema=database() and table_name=? and non_unique=0 order by index_name,seq_in_index",
        {table.toStdString()});
    QMap<QString, UniqueKey> keys;
    for (const zv::odbc::Row& row : columns.rows) {
        UniqueKey& key = keys[QString::fromStdString(row.at(0).toText())];
        key.columns.append(QString::fromStdString(row.at(1).toText()));
        key.nullable = key.nullable || row.at(2).toText() == "1";
    }
    return keys.values();
}

// The unique keys of the table that stand on restored values only: a key with a column the restore
// leaves to the database (one systbl names as 自生成字段, such as an auto number, or 时间戳) takes rows
// again under new values.
QList<UniqueKey> restoredKeys(const std::optional<hestova::SysTable>& entry, const QString& table) {
    const QStringList generated = (entry ? hestova::splitFieldList(entry->generated) : QStringList())
                                  << "时间戳";
    QList<UniqueKey> keys = uniqueKeys(table);
    keys.removeIf([&](const UniqueKey& key) {
        return std::any_of(key.columns.begin(), key.columns.end(), [&](const QString& column) {
            return generated.contains(column, Qt::CaseInsensitive);
        });
    });
    return keys;
}

// The unique keys of the table whose columns are all among `keys` (a ";"-list): a key of the sheet with
// them all set finds one row at most. Keys the table lacks stop its restore before any change: then
// there is nothing to judge (`judged` false).
struct KeysOfSheet {
    QList<UniqueKey> unique;
    bool judged = true;
};

KeysOfSheet keysOfSheet(const QString& table, const QString& keys) {
    const QStringList names = hestova::splitFieldList(keys);
    const std::vector<Column> columns = DM->ado.query("select * from " + quoted(table) + " limit 0").columns;
    const auto isColumn = [&](const QString& name) {
        return std::any_of(columns.begin(), columns.end(), [&](const Column& column) {
            return nameOf(column).compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    if (names.isEmpty() || !std::all_of(names.begin(), names.end(), isColumn))
        return {{}, false};
    QList<UniqueKey> unique = uniqueKeys(table);
    unique.removeIf([&](const UniqueKey& key) {
        return !std::all_of(key.columns.begin(), key.columns.end(), [&](const QString& column) {
            return names.contains(column, Qt::CaseInsensitive);
        });
    });
    return {unique, true};
}

// Whether a row whose columns `isSet` tells is held by one of the keys.
template <class IsSet>
bool heldByKey(const QList<UniqueKey>& keys, const IsSet& isSet) {
    return std::any_of(keys.begin(), keys.end(), [&](const UniqueKey& key) {
        return std::all_of(key.columns.begin(), key.columns.end(), isSet);
    });
}

// The sheet's data rows that none of `keys` holds (an empty column in each): all of them without keys,
// none where a key's columns can never be empty (a row empty there is refused).
std::optional<qlonglong> rowsWithoutKey(zv::excel::WorkbookReader& workbook, const QString& sheetName,
                                        const QString& table, const QList<UniqueKey>& keys) {
    if (keys.isEmpty())
        return sheetRows(workbook, sheetName, std::numeric_limits<qlonglong>::max());
    if (std::any_of(keys.begin(), keys.end(), [](const UniqueKey& key) { return !key.nullable; }))
        return 0;
    const std::vector<Column> columns = DM->ado.query("select * from " + quoted(table) + " limit 0").columns;
    const QHash<QString, int> headers = [&] {
        zv::excel::SheetRows header = workbook.rows(sheetName);
        return headerColumns(header);
    }();
    zv::excel::SheetRows sheet = workbook.rows(sheetName);
    const std::optional<int> written = workbook.rowsWritten(sheetName);
    const std::optional<int> recorded = workbook.rowsRecorded(sheetName);
    const Reading reading = written ? Reading::Written : recorded ? Reading::SavedSince : Reading::ByHand;
    const auto isSet = [&](const QString& name) {
        const auto field = std::find_if(columns.begin(), columns.end(), [&](const Column& column) {
            return nameOf(column).compare(name, Qt::CaseInsensitive) == 0;
        });
        const int at = headers.value(name.toCaseFolded());
        if (field == columns.end() || at == 0)
            return true; // the restore stops before any change
        const std::optional<Value> value = cellValue(sheet, at, *field, reading);
        return !value || !value->isNull();
    };
    qlonglong without = 0;
    int row = 2;
    if (readDataRows(sheet, written, recorded, row, [&] {
            without += heldByKey(keys, isSet) ? 0 : 1;
            return true;
        }) == SheetEnd::CutShort)
        return std::nullopt;
    return without;
}

// The lines of the question before a restore in `mode` that name the table (`entry` its row in systbl),
// from the `held` rows it holds: none when there is nothing to ask.
QStringList questionLines(zv::excel::WorkbookReader& workbook, const std::optional<hestova::SysTable>& entry,
                          const QString& caption, const QString& table, TfmWait::ImportMode mode,
                          qlonglong held) {
    using ImportMode = TfmWait::ImportMode;
    QStringList lines;
    const auto given = [&] {
        return sheetRows(workbook, caption, std::numeric_limits<qlonglong>::max());
    };
    switch (mode) {
    case ImportMode::Cover:
        if (const std::optional<qlonglong> rows = sheetRows(workbook, caption, held); rows && *rows < held)
            lines.append(QString("%1：现有%2条记录，Excel中只有%3条。").arg(caption).arg(held).arg(*rows));
        break;
    case ImportMode::Delete:
        if (const std::optional<qlonglong> rows = held > 0 ? given() : 0; rows > 0)
            lines.append(QString("%1：现有%2条记录，其中与Excel中%3条记录的关键字段相同的记录将被删除。")
                             .arg(caption)
                             .arg(held)
                             .arg(*rows));
        break;
    case ImportMode::Update: {
        if (held == 0 || !entry)
            break;
        const KeysOfSheet keys = keysOfSheet(table, entry->keys);
        const QString keyNames = hestova::splitFieldList(entry->keys).join("、");
        if (!keys.judged)
            break;
        if (keys.unique.isEmpty()) {
            if (const std::optional<qlonglong> rows = given(); rows > 0)
                lines.append(QString("%1的关键字段（%2）不唯一，关键字段相同的多条记录只会留下Excel中的一条："
                                     "现有%3条记录，Excel中有%4条。")
                                 .arg(caption, keyNames)
                                 .arg(held)
                                 .arg(*rows));
        } else if (const std::optional<qlonglong> rows =
                       rowsWithoutKey(workbook, caption, table, keys.unique);
                   rows > 0) {
            lines.append(
                QString("%1的关键字段（%2）在Excel中有%3条记录为空，这些记录不能按关键字段修改：表中与其"
                        "完全相同的记录保持不变，其余作为新记录加入，会重复加入已有的记录：现有%4条记录。")
                    .arg(caption, keyNames)
                    .arg(*rows)
                    .arg(held));
        }
        break;
    }
    case ImportMode::Append: {
        const QList<UniqueKey> keys = restoredKeys(entry, table);
        // Only rows that no unique key refuses can go in twice.
        const std::optional<qlonglong> keyless = rowsWithoutKey(workbook, caption, table, keys);
        if (held > 0 && keyless > 0) {
            if (keys.isEmpty()) {
                lines.append(QString("%1不检查重复的记录（没有唯一键），会再次加入表中已有的记录："
                                     "现有%2条记录，Excel中有%3条。")
                                 .arg(caption)
                                 .arg(held)
                                 .arg(*keyless));
            } else {
                QStringList keyNames;
                for (const UniqueKey& key : keys)
                    keyNames.append(key.columns.join("、"));
                lines.append(
                    QString("%1的唯一键（%2）在Excel中有%3条记录为空，这些记录不检查重复，会再次加入表中已有"
                            "的记录：现有%4条记录。")
                        .arg(caption, keyNames.join("；"))
                        .arg(*keyless)
                        .arg(held));
            }
        }
        if (!(keyless > 0))
            break;
        const std::optional<zv::odbc::Value> appended = DM->ado.queryValue(
            "select date_format(max(时间),'%Y-%m-%d %H:%i') from restore_mark where 数据表=? and 方式=? "
            "and 工作表摘要=?",
            {table.toStdString(), modeName(mode).toStdString(), workbook.sheetDigest(caption).toStdString()});
        if (appended && !appended->isNull())
            lines.append(QString("%1已经在%2从这个Excel工作表追加过，再次追加会重复加入这些记录。")
                             .arg(caption, QString::fromStdString(appended->toText())));
        break;
    }
    }
    return lines;
}

// The table's rows, counted under locks that keep them until the COMMIT.
qlonglong rowsHeld(const QString& table) {
    return QString::fromStdString(
               DM->ado.queryText("select count(*) from " + quoted(table) + " lock in share mode"))
        .toLongLong();
}

// Why the restore leaves the table as it was: rows were saved into it since the question, when it held
// `asked` rows, and with the `rows` it holds now the clerk would be asked (again); "" when not. Rows
// removed since were asked about either way (also those the restore's earlier tables removed through
// their triggers).
QString savedSinceAsked(zv::excel::WorkbookReader& workbook, const hestova::SysTable& entry,
                        TfmWait::ImportMode mode, qlonglong asked, qlonglong rows) {
    if (rows <= asked || questionLines(workbook, entry, entry.caption, entry.name, mode, rows).isEmpty())
        return {};
    return QString(
               "%1：其他终端在此期间保存了%2条记录（询问时有%3条记录，现在有%4条），该表保持恢复前的数据，"
               "请重新恢复。")
        .arg(entry.caption)
        .arg(rows - asked)
        .arg(asked)
        .arg(rows);
}

} // namespace

QString TfmWait::AskExcelWorkbook(QWidget* owner) {
    return zv::forms::dialogs().openFileName(owner, "打开Excel文件", QString(), "Excel工作簿|*.xlsx");
}

bool TfmWait::ImportExcelSheet(zv::excel::WorkbookReader& workbook, const QString& sheetName,
                               QPlainTextEdit* memo, ImportMode mode, const QString& generated,
                               const QString& keys, const QString& table, QStringList& closing,
                               qlonglong rowsAsked,
                               const std::function<void(const std::string& mark)>& beforeCommit) {
    // A table left as it was is named with why in the memo and in the closing box.
    const auto leftAsItWas = [&](const QString& why) {
        appendLine(memo, why);
        closing.append(why);
        return false;
    };
    if (!workbook.hasSheet(sheetName))
        return leftAsItWas("Excel中找不到页面：" + sheetName);
    hestova::ShownProgress progress(sheetName + " - " + hestova::kWaitingForServer, 2);
    pgb->setRange(0, 100);
    const QStringList keyNames = hestova::splitFieldList(keys);
    const QStringList generatedNames = hestova::splitFieldList(generated);

    // The table's own columns, and where each of them and each key is in the sheet.
    const std::vector<Column> columns = DM->ado.query("select * from " + quoted(table) + " limit 0").columns;
    const QHash<QString, int> headers = [&] {
        zv::excel::SheetRows header = workbook.rows(sheetName);
        return headerColumns(header);
    }();
    std::vector<int> sheetColumn;
    for (const Column& column : columns) {
        const int at = headers.value(nameOf(column).toCaseFolded());
        if (at == 0)
            return leftAsItWas(sheetName + "：Error2: Excel中没有找到字段：" + nameOf(column));
        sheetColumn.push_back(at);
    }
    const bool deletes = mode == ImportMode::Update || mode == ImportMode::Delete;
    const bool inserts = mode != ImportMode::Delete;
    std::vector<std::size_t> keyFields;
    for (const QString& key : deletes ? keyNames : QStringList()) {
        if (!headers.contains(key.toCaseFolded()))
            return leftAsItWas(sheetName + "：Error2: Excel中没有找到key字段：" + key);
        std::size_t field = 0;
        while (field < columns.size() && nameOf(columns[field]).compare(key, Qt::CaseInsensitive) != 0)
            ++field;
        if (field == columns.size())
            throw std::runtime_error(("数据表" + table + "中没有关键字段：" + key).toStdString());
        keyFields.push_back(field);
    }
    std::vector<std::size_t> insertFields;
    for (std::size_t field = 0; field < columns.size(); ++field)
        if (!generatedNames.contains(nameOf(columns[field])) && nameOf(columns[field]) != "时间戳")
            insertFields.push_back(field);

    std::string deleteSql = "delete from " + quoted(table) + " where ";
    for (std::size_t i = 0; i < keyFields.size(); ++i)
        deleteSql += (i ? " and " : "") + quoted(nameOf(columns[keyFields[i]])) + " <=> ?";
    // A row whose unique key is empty finds by its key no row of its own: a row equal to it byte for
    // byte in every restored column stands for it, one for each copy the table held.
    std::string twins;
    for (std::size_t i = 0; i < insertFields.size(); ++i) {
        const Column& column = columns[insertFields[i]];
        const std::string name = quoted(nameOf(column));
        twins += (i ? " and " : "") + (classOf(column) == ValueClass::Text
                                           ? "cast(" + name + " as binary) <=> cast(? as binary)"
                                           : name + " <=> ?");
    }
    const std::string matchSql = "delete from " + quoted(table) + " where " + twins + " limit 1";
    const std::string twinsSql = "select count(*) from " + quoted(table) + " where " + twins;
    // Each unique key that the keys hold, as the positions of its columns among them.
    std::vector<std::vector<std::size_t>> uniqueKeyAt;
    for (const UniqueKey& key : deletes ? keysOfSheet(table, keys).unique : QList<UniqueKey>()) {
        std::vector<std::size_t>& at = uniqueKeyAt.emplace_back();
        for (const QString& column : key.columns)
            for (std::size_t i = 0; i < keyFields.size(); ++i)
                if (nameOf(columns[keyFields[i]]).compare(column, Qt::CaseInsensitive) == 0)
                    at.push_back(i);
    }
    // Whether the row's key finds one row at most: a unique key's columns are all set in it, or the
    // table has no unique key among the keys (rows of one key are one row).
    const auto keyed = [&](const zv::odbc::Params& key) {
        return uniqueKeyAt.empty() ||
               std::any_of(uniqueKeyAt.begin(), uniqueKeyAt.end(), [&](const auto& at) {
                   return std::all_of(at.begin(), at.end(), [&](std::size_t i) { return !key[i].isNull(); });
               });
    };
    std::string insertSql = "insert into " + quoted(table) + " (";
    std::string placeholders;
    for (std::size_t i = 0; i < insertFields.size(); ++i) {
        insertSql += (i ? "," : "") + quoted(nameOf(columns[insertFields[i]]));
        placeholders += i ? ",?" : "?";
    }
    insertSql += ") values (" + placeholders + ")";

    // The rows the backup wrote into the sheet, while it is as the backup wrote it: read them all.
    const std::optional<int> written = workbook.rowsWritten(sheetName);
    const bool exact = written.has_value();
    // Still recorded in a workbook another program saved since: a hand-made end with the backup's rows
    // after it cuts the table short.
    const std::optional<int> recorded = workbook.rowsRecorded(sheetName);
    const Reading reading = exact ? Reading::Written : recorded ? Reading::SavedSince : Reading::ByHand;
    // A restore that leaves the table fewer rows than it held is told with the figures (counted once the
    // table is held).
    qlonglong held = 0;
    qlonglong left = 0;
    const QString memoBefore = memo ? memo->toPlainText() : QString();
    int success = 0;
    int failure = 0;
    int row = 2;
    std::optional<zv::excel::SheetRows> sheet;
    // A row's new values, read before anything of it is deleted.
    const auto rowValues = [&]() {
        zv::odbc::Params values;
        for (const std::size_t field : insertFields) {
            const int column = sheetColumn[field];
            auto value = cellValue(*sheet, column, columns[field], reading);
            if (!value)
                throw RowRefused{notANumberText(*sheet, column, columns[field])};
            values.push_back(std::move(*value));
        }
        return values;
    };
    const auto rowKey = [&]() {
        zv::odbc::Params key;
        for (const std::size_t field : keyFields) {
            auto value = cellValue(*sheet, sheetColumn[field], columns[field], reading);
            if (!value)
                throw std::runtime_error(QString("%1第%2行的%3不是数字：%4")
                                             .arg(sheetName)
                                             .arg(row)
                                             .arg(nameOf(columns[field]))
                                             .arg(sheet->cellText(sheetColumn[field]))
                                             .toStdString());
            key.push_back(std::move(*value));
        }
        return key;
    };
    // The caption also on the bar, where no title bar shows it.
    const auto showCaption = [this](const QString& caption) {
        setWindowTitle(caption);
        pgb->setFormat(QString(caption).replace('%', "%%"));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const auto refuse = [&](int at, const QString& reason) {
        ++failure;
        appendLine(memo, "第" + QString::number(at) + "行错误: " + reason);
    };
    // The copies of each keyless row met in the sheet, and how many the table held before; the rows of
    // a Delete that found no identical row left.
    struct Copies {
        qlonglong met = 0;
        qlonglong held = 0;
    };
    QHash<QByteArray, Copies> copies;
    QList<int> twinless;
    // Removes the stored twin of a keyless row while copies of it the restore has not met are left.
    const auto removeTwin = [&](zv::odbc::PreparedStatement& matcher, const zv::odbc::Params& values) {
        Copies& copy = copies[signature(values)];
        if (copy.met++ == 0)
            copy.held = QString::fromStdString(DM->ado.queryText(twinsSql, values)).toLongLong();
        if (copy.met <= copy.held)
            matcher.exec(values);
        else if (mode == ImportMode::Delete)
            twinless.append(row);
        return &copy;
    };
    const auto refusal = [](const zv::odbc::Error& error) {
        if (zv::odbc::isRetryable(error, {}) || error.connectionLost())
            throw;
        return RowRefused{zv::forms::errorText(error)};
    };
    // A restore whose COMMIT's answer was lost is found out by its mark.
    hestova::CheckedSave save(
        "数据恢复/" + table, DM->ado,
        [&](const hestova::CheckedSave::Written& written, bool) { return restoredFound(written, sheetName); },
        hestova::UnresolvedSaves::ofProgram(), hestova::Press::Restore);
    // Long work: no save's budget, nothing cut.
    const auto runAsLongWork = [&](const auto& body) {
        zv::odbc::RetryPolicy longWork;
        longWork.longWork = true;
        // Held whole: a large restore rolled back while another terminal waits for its rows would fill
        // the server's memory with row locks.
        longWork.heldTables = {table.toStdString(), "restore_mark"};
        save.run(body, longWork);
    };
    try {
        runAsLongWork([&](int attempt) {
            if (attempt > 1 && memo)
                memo->setPlainText(memoBefore);
            success = failure = 0;
            copies.clear();
            twinless.clear();
            KeepDependentRows keep(mode == ImportMode::Cover || mode == ImportMode::Update);
            const qlonglong rows = rowsHeld(table);
            held = deletes || mode == ImportMode::Cover ? rows : 0;
            if (const QString changed =
                    savedSinceAsked(workbook, {table, sheetName, keys, generated}, mode, rowsAsked, rows);
                !changed.isEmpty())
                throw TableLeftUnchanged{changed};
            if (mode == ImportMode::Cover) {
                showCaption(sheetName + " - 正在清空原有数据...");
                try {
                    DM->ado.exec("delete from " + quoted(table));
                } catch (const zv::odbc::Error& error) {
                    if (zv::odbc::isRetryable(error, {}) || error.connectionLost())
                        throw;
                    throw TableLeftUnchanged{sheetName + "不能清空（" + zv::forms::errorText(error) +
                                             "），该表保持恢复前的数据。"};
                }
            }
            std::optional<zv::odbc::PreparedStatement> remover, matcher, inserter;
            if (deletes)
                remover.emplace(DM->ado, deleteSql);
            if (!uniqueKeyAt.empty())
                matcher.emplace(DM->ado, matchSql);
            if (inserts)
                inserter.emplace(DM->ado, insertSql);
            // One row at a time, with its message when it is refused.
            const auto insertRow = [&](const ReadRow& read) {
                try {
                    if (read.refused)
                        throw RowRefused{*read.refused};
                    try {
                        inserter->exec(read.values);
                    } catch (const zv::odbc::Error& error) {
                        throw refusal(error);
                    }
                    ++success;
                } catch (const RowRefused& refused) {
                    refuse(read.row, refused.reason);
                }
            };
            // The modes that only insert send a page of rows at once; a page that holds a refused row
            // goes again row by row, so that each refusal is told as it would be alone.
            const auto insertPage = [&](std::vector<ReadRow>& page) {
                if (page.empty())
                    return;
                const bool whole = std::none_of(page.begin(), page.end(),
                                                [](const ReadRow& read) { return read.refused.has_value(); });
                if (whole) {
                    std::vector<zv::odbc::Params> sets;
                    sets.reserve(page.size());
                    for (ReadRow& read : page)
                        sets.push_back(std::move(read.values));
                    DM->ado.exec("savepoint restore_page");
                    try {
                        inserter->execBatch(sets);
                        success += static_cast<int>(page.size());
                        return;
                    } catch (const zv::odbc::Error& error) {
                        refusal(error);
                        DM->ado.exec("rollback to savepoint restore_page");
                    }
                    for (std::size_t i = 0; i < page.size(); ++i)
                        page[i].values = std::move(sets[i]);
                }
                for (const ReadRow& read : page)
                    insertRow(read);
            };
            // The sheet's data rows, `use` at each while it returns true. A sheet the backup wrote that
            // ends before its rows changes nothing, nor does one another program saved since that ends
            // before rows the backup wrote.
            const auto eachRow = [&](const auto& use) {
                sheet.emplace(workbook.rows(sheetName));
                switch (readDataRows(*sheet, written, recorded, row, use)) {
                case SheetEnd::ShortOfWritten:
                    throw std::runtime_error(
                        QString("%1在第%2行提前结束，备份时写到了第%3行，该表保持恢复前的数据。")
                            .arg(sheetName)
                            .arg(row)
                            .arg(*written)
                            .toStdString());
                case SheetEnd::CutShort:
                    throw TableLeftUnchanged{
                        QString("%1在第%2行结束（第一列为空或为end），该行或其后还有数据；"
                                "备份时写了%3条记录（到第%4行），该文件在备份后被其他程序保存过。"
                                "该表保持恢复前的数据。")
                            .arg(sheetName)
                            .arg(row)
                            .arg(*recorded - 1)
                            .arg(*recorded)};
                default:
                    break;
                }
            };
            const auto showRead = [&](int percent, int at) {
                pgb->setValue(percent);
                showCaption(sheetName + " - " + QString::number(at));
            };
            if (inserter && !remover) {
                // The next page is read from the sheet while the server inserts the last one.
                hestova::PageHandoff<ReadPage> handoff;
                hestova::PageThread reader(handoff, [&] {
                    ReadPage page;
                    const auto handOver = [&] {
                        page.percent = sheet->percentRead();
                        page.lastRow = row;
                        return handoff.put(std::exchange(page, {}));
                    };
                    eachRow([&] {
                        ReadRow next{row, {}, std::nullopt};
                        try {
                            next.values = rowValues();
                        } catch (const RowRefused& refused) {
                            next.refused = refused.reason;
                        }
                        page.rows.push_back(std::move(next));
                        return page.rows.size() < kBatchRows || handOver();
                    });
                    if (!page.rows.empty())
                        handOver();
                });
                while (std::optional<ReadPage> page = handoff.take()) {
                    showRead(page->percent, page->lastRow);
                    insertPage(page->rows);
                }
                reader.finish();
            } else {
                eachRow([&] {
                    if (row % 64 == 0)
                        showRead(sheet->percentRead(), row);
                    try {
                        const zv::odbc::Params values = inserter ? rowValues() : zv::odbc::Params();
                        // A row replaced in update mode keeps its stored version when the new one is
                        // refused.
                        const bool replaces = remover && inserter;
                        if (replaces)
                            DM->ado.exec("savepoint restore_row");
                        Copies* twin = nullptr;
                        if (const zv::odbc::Params key = rowKey(); keyed(key))
                            remover->exec(key);
                        else
                            twin = removeTwin(*matcher, inserter ? values : rowValues());
                        if (inserter) {
                            try {
                                inserter->exec(values);
                            } catch (const zv::odbc::Error& error) {
                                const RowRefused refused = refusal(error);
                                DM->ado.exec("rollback to savepoint restore_row");
                                // Its stored twin is back: the next copy stands for it.
                                if (twin)
                                    --twin->met;
                                throw refused;
                            }
                        }
                        // A 删除 row that found no identical row left is named apart (twinless).
                        if (inserter || !twin || twin->met <= twin->held)
                            ++success;
                    } catch (const RowRefused& refused) {
                        refuse(row, refused.reason);
                    }
                    return true;
                });
            }
            // A table emptied for the restore is refilled whole or not at all.
            if (mode == ImportMode::Cover && failure > 0)
                throw TableLeftUnchanged{};
            left = mode == ImportMode::Cover ? success : deletes ? tableRows(table) : 0;
            const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
            DM->ado.exec("insert into restore_mark(标记,数据表,方式,工作表摘要) values (?,?,?,?)",
                         {mark.toStdString(), table.toStdString(), modeName(mode).toStdString(),
                          workbook.sheetDigest(sheetName).toStdString()});
            if (beforeCommit)
                beforeCommit(save.markUnderWay());
            return hestova::CheckedSave::Written{{kMark, mark}};
        });
    } catch (const hestova::SaveNotStored&) {
        throw std::runtime_error(
            (sheetName + "恢复时与数据库的连接中断，经核对该表没有恢复。").toStdString());
    } catch (const hestova::SaveMayBeStored& away) {
        const QString told =
            sheetName +
            (dynamic_cast<const hestova::SaveStillRunning*>(&away)
                 ? "恢复时与数据库的连接中断，数据库服务器还在处理那次恢复，暂时无法核对该表是否已经"
                   "恢复。请稍后核对该表。"
                 : "恢复时与数据库的连接中断，该表可能已经恢复。请在网络和数据库服务器恢复后核对该表。");
        throw MayBeRestored((away.note().isEmpty() ? told : told + "\n" + away.note()).toStdString());
    } catch (const hestova::EarlierSaveFound& found) {
        throw RestoredEarlier(found.what());
    } catch (const hestova::UnresolvedFileDamaged&) {
        throw;
    } catch (const hestova::LostSaveMessage& lost) {
        // Kept by an earlier version of the program, never to be found out.
        throw MayBeRestored(lost.what());
    } catch (const TableLeftUnchanged& left) {
        if (!left.told.isEmpty())
            return leftAsItWas(left.told);
        return leftAsItWas(sheetName + "有" + QString::number(failure) +
                           "行未能恢复（见恢复情况），该表保持恢复前的数据。");
    }
    appendLine(memo, sheetName + "读取到第" + QString::number(row) + "行。");
    appendLine(memo, sheetName + "成功" + QString::number(success) + "条，失败" + QString::number(failure) +
                         "条。");
    if (failure > 0)
        closing.append(QString("%1有%2行未能恢复（见恢复情况）。").arg(sheetName).arg(failure));
    if (!twinless.isEmpty()) {
        const QString none = QString("%1：Excel中第%2行在表中没有完全相同的记录，没有删除。")
                                 .arg(sheetName, rowList(twinless));
        appendLine(memo, none);
        closing.append(none);
    }
    if (left < held) {
        const QString fewer =
            mode == ImportMode::Delete
                ? QString("%1删除了%2条记录。").arg(sheetName).arg(held - left)
                : QString("%1恢复前有%2条记录，恢复后只有%3条。").arg(sheetName).arg(held).arg(left);
        appendLine(memo, fewer);
        closing.append(fewer);
    }
    return true;
}

std::unique_ptr<zv::excel::WorkbookReader>
TfmWait::OpenWorkbookToRestore(const QString& path, const QStringList& sheetNames, QWidget* owner) {
    auto workbook = std::make_unique<zv::excel::WorkbookReader>(path);
    {
        hestova::ShownProgress shown("正在检查Excel文件...", 0);
        pgb->setRange(0, 100);
        workbook->check(sheetNames, [this](qint64 done, qint64 total) {
            pgb->setValue(static_cast<int>(done * 100 / std::max<qint64>(total, 1)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    QStringList savedSince;
    for (const QString& sheet : sheetNames)
        if (workbook->rowsRecorded(sheet) && !workbook->rowsWritten(sheet))
            savedSince.append(sheet);
    if (!savedSince.isEmpty())
        zv::forms::showMessage(owner, "Excel文件“" + path + "”在备份后被其他程序保存过（" +
                                          savedSince.join("、") +
                                          "），其中的空单元格按手工制作的表格读取：作为空值，不能为空值的"
                                          "文本列作为空文本；第一列为空或为end的行结束该表。");
    return workbook;
}

std::optional<TfmWait::RestoreAnswer>
TfmWait::AskBeforeRestore(zv::excel::WorkbookReader& workbook,
                          const std::vector<std::pair<QString, QString>>& tables, ImportMode mode,
                          QWidget* owner, bool oneTable) {
    RestoreAnswer answer;
    QStringList named, lines;
    for (const auto& [caption, table] : tables) {
        if (!workbook.hasSheet(caption))
            continue;
        const qlonglong held = tableRows(table);
        const QStringList asked =
            questionLines(workbook, hestova::findSysTable(table), caption, table, mode, held);
        answer.rowsAsked.insert(caption, held);
        if (!asked.isEmpty())
            named.append(caption);
        lines += asked;
    }
    if (lines.isEmpty())
        return answer;
    const char* heading = mode == ImportMode::Cover ? "覆盖以下表之后，表中的记录将比现在少：\n"
                          : mode == ImportMode::Append ? "追加以下表会重复加入记录：\n"
                          : mode == ImportMode::Update ? "修改以下表可能使表中的记录比现在少或重复：\n"
                                                       : "删除以下表中的记录：\n";
    // A restore of one table has nothing else to go on with.
    const QString choices = oneTable ? named.join("、") + "保持不变。"
                                     : named.join("、") + "保持不变，其他表照常恢复；取消：本次不恢复。";
    const QString question =
        heading + lines.join("\n") + "\n\n是：照样" + modeName(mode) + "；否：" + choices;
    // Enter keeps the rows: removing them takes a press of 是.
    hestova::ShownProgress::setAside();
    const int pressed = zv::forms::messageBox(owner, question, "提醒",
                                              (oneTable ? zv::forms::MB_YESNO : zv::forms::MB_YESNOCANCEL) |
                                                  zv::forms::MB_ICONWARNING | zv::forms::MB_DEFBUTTON2);
    // Never left on the screen as if unanswered while the server is slow to go on.
    hestova::ShownProgress::paintAgain();
    if (pressed == zv::forms::IDYES)
        return answer;
    if (pressed != zv::forms::IDNO && !oneTable)
        return std::nullopt;
    answer.kept = named;
    return answer;
}

void TfmWait::RestoreTableFromExcel(const QString& table, QPlainTextEdit* memo) {
    QWidget* owner = memo ? memo->window() : this;
    const QString path = AskExcelWorkbook(owner);
    if (path.isEmpty())
        return;
    const std::optional<hestova::SysTable> entry = hestova::findSysTable(table);
    const QString caption = entry ? entry->caption : QString();
    QString told; // what ended the restore
    try {
        const auto workbook = OpenWorkbookToRestore(path, {caption}, owner);
        if (memo)
            memo->clear();
        std::optional<hestova::ShownProgress> waiting(std::in_place, hestova::kWaitingForServer, 0);
        hestova::RestoreLocks locks;
        if (!entry || entry->keys.isEmpty()) {
            zv::forms::showMessage(owner, caption + "没有发现关键字段。");
        } else if (!locks.take({{caption, entry->name}}, owner)) {
            appendLine(memo, "本次没有恢复。");
        } else if (const std::optional<RestoreAnswer> answer =
                       AskBeforeRestore(*workbook, {{caption, entry->name}}, ImportMode::Cover, owner, true);
                   !answer->kept.isEmpty()) {
            appendLine(memo, caption + "保持恢复前的数据。");
        } else {
            QStringList closing;
            const bool restored = ImportExcelSheet(
                *workbook, caption, memo, ImportMode::Cover, entry->generated, entry->keys, entry->name,
                closing, answer->rowsAsked.value(caption),
                [&](const std::string& mark) { locks.checkHeld(caption, entry->name, mark); });
            // Other terminals never wait on the clerk's click.
            locks.release(entry->name);
            waiting.reset();
            zv::forms::showMessage(owner,
                                   ClosingText(restored ? QStringList() : QStringList{caption}, closing));
        }
    } catch (const std::exception& error) {
        // Told first: a log row that cannot be written either never hides what became of the table.
        told = zv::forms::errorText(error);
        zv::forms::showErrorBox(owner, error);
    }
    const hestova::ShownProgress waiting(hestova::kWaitingForServer, 0);
    WriteRestoreLog(caption + ";" + path, told);
}

bool TfmWait::WriteRestoreLog(const QString& content, const QString& told) {
    try {
        WriteLog("数据恢复", content);
        return true;
    } catch (const std::exception& error) {
        if (told.isEmpty() || !told.contains(zv::forms::errorText(error)))
            throw;
        return false;
    }
}

QString TfmWait::ClosingText(const QStringList& unchanged, const QStringList& closing) {
    const QString outcome = unchanged.isEmpty()
                                ? "导入结束！"
                                : "导入结束。以下表保持恢复前的数据：" + unchanged.join("、") + "。";
    return (QStringList{outcome} + closing).join("\n");
}

QString hestova::backupFileRecord() {
    return programPath("qz/backup-files.txt");
}

void TfmWait::SaveBackup(zv::excel::WorkbookWriter& workbook) {
    hestova::ShownProgress shown("正在保存Excel文件...", 0);
    pgb->setRange(0, 100);
    workbook.save(zv::excel::Workbook::FileMode::Private, [this](double done) {
        pgb->setValue(static_cast<int>(done * 100));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void TfmWait::BackupTableToExcel(const QString& table, QPlainTextEdit* memo) {
    QWidget* owner = memo ? memo->window() : this;
    const std::optional<hestova::SysTable> entry = hestova::findSysTable(table);
    if (!entry)
        throw std::runtime_error(("数据表" + table + "不在备份的表中。").toStdString());
    const QString path = AskExcelFileName(owner, entry->caption);
    if (path.isEmpty())
        return;
    if (memo)
        memo->clear();
    zv::excel::WorkbookWriter workbook(path, hestova::backupFileRecord());
    ExportTableToSheet(workbook, entry->caption, memo, entry->name);
    SaveBackup(workbook);
    zv::forms::showMessage(owner, "成功备份!");
}
