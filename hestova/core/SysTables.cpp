/*
 * Reads rows of the table dictionary systbl through the data module's shared connection, so DM
 * must exist and be connected first. The name lookup binds the name as a parameter, and the list
 * for backup or restore filters on one flag column. Rows come back in the order the query returns
 * them.
 */
#include "SysTables.h"

#include "TDM.h"

namespace hestova {
namespace {

QString text(const zv::odbc::Value& value) {
    return QString::fromStdString(value.toText());
}

std::vector<SysTable> read(const std::string& condition, const zv::odbc::Params& params) {
    const zv::odbc::ResultSet result = DM->ado.query(
        "select 表英文名, 表中文名, 关键字段, 自生成字段 from systbl where " + condition, params);
    std::vector<SysTable> tables;
    for (const zv::odbc::Row& row : result.rows)
        tables.push_back({text(row[0]), text(row[1]), text(row[2]), text(row[3])});
    return tables;
}

} // namespace

std::optional<SysTable> findSysTable(const QString& name) {
    std::vector<SysTable> found = read("表英文名=?", {name.toStdString()});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<SysTable> sysTablesFor(SysTableUse use) {
    return read(use == SysTableUse::Backup ? "导出标记=1" : "导入标记=1", {});
}

QStringList splitFieldList(const QString& list) {
    QStringList names = list.split(';');
    // QString::split always returns at least one piece, so back() is safe. An empty list gives
    // [""], which then becomes an empty list.
    if (names.back().isEmpty())
        names.removeLast();
    return names;
}

} // namespace hestova
