// Adds one driver as a checked save, keeping its unresolved saves in the given file, as the program does:
//   checked-save-runner <connection string> <file of unresolved saves> <driver's name>
// Exits 0 when it stored the driver, 3 when it found an earlier save of the kind stored (printed), 1 on
// any other failure.
#include "CheckedSave.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    try {
        zv::odbc::Connection connection(argv[1]);
        hestova::UnresolvedSaves store(QString::fromLocal8Bit(argv[2]));
        hestova::CheckedSave save(
            "基础数据/司机表", connection,
            [&](const hestova::CheckedSave::Written& written, bool) -> std::optional<QString> {
                if (!hestova::findWrittenRow(connection, "司机表", "编号", written))
                    return std::nullopt;
                return "编号为" + written.value("编号") + "的记录";
            },
            store);
        save.run([&](int) {
            connection.exec("insert into 司机表(司机姓名) values (?)", {std::string(argv[3])});
            return hestova::writtenRow(connection, "司机表", "编号",
                                       zv::odbc::Value(connection.lastInsertId()), {"司机姓名"});
        });
        return 0;
    } catch (const hestova::EarlierSaveFound& found) {
        std::puts(found.found().toUtf8().constData());
        return 3;
    } catch (const std::exception& error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
}
