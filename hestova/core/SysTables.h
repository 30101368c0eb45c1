#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace hestova {

// A row of the table dictionary systbl: a table that the backup, the restore or the upload handles.
struct SysTable {
    QString name;      // 表英文名, the table in the database
    QString caption;   // 表中文名, also the sheet's name in a backup workbook
    QString keys;      // 关键字段, names separated by ";"
    QString generated; // 自生成字段, columns the database fills itself
};

// The dictionary row of a table (names compared as the database compares them); nullopt when none.
std::optional<SysTable> findSysTable(const QString& name);

enum class SysTableUse { Backup, Restore };
// The tables offered by the backup (导出标记=1) or the restore (导入标记=1), in the dictionary's order.
std::vector<SysTable> sysTablesFor(SysTableUse use);

// The names of a ";"-list; a trailing ";" adds none.
QStringList splitFieldList(const QString& list);

} // namespace hestova
