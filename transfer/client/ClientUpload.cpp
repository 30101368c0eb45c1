// HVclient's upload: the branch's marked rows go to the centre's upload view, then lose their mark.
#include "TfmClient.h"
#include "host_address.h"
#include "odbc/error.h"
#include "odbc/prepared_statement.h"

#include <limits>
#include <optional>
#include <span>

namespace hvclient {

using zv::odbc::Column;
using zv::odbc::Params;
using zv::odbc::ResultSet;
using zv::odbc::Row;
using zv::odbc::Value;

namespace {

// A text the server computes from every column of a row, NULL apart from '' and from 'null'. A
// mark is cleared only where the row still gives the text it gave when it was read, so a change
// made while the row was on its way is sent by the next run.
std::string fingerprintOf(const std::vector<Column>& columns) {
    std::string list;
    for (const auto& column : columns)
        list += (list.empty() ? "`" : ",`") + column.name + "`";
    return "md5(json_array(" + list + "))";
}

// "update <table> set flag1 = 0 where ..." for `rows` rows, each given by its key and fingerprint
// (all keys first, then each key with its fingerprint). A table with an update time stamp keeps the
// one that was sent.
std::string clearMarksSql(const std::string& table, const std::vector<Column>& columns, std::size_t rows) {
    bool stamped = false;
    for (const auto& column : columns)
        stamped = stamped || zv::odbc::sameFieldName(column.name, "时间戳");
    std::string keys;
    std::string pairs;
    for (std::size_t i = 0; i < rows; ++i) {
        keys += i == 0 ? "?" : ",?";
        pairs += i == 0 ? "(?,?)" : ",(?,?)";
    }
    return "update " + table + " set flag1 = 0" + (stamped ? ",时间戳=时间戳" : "") + " where 流水号 in (" +
           keys + ") and flag1=1 and (流水号," + fingerprintOf(columns) + ") in (" + pairs + ")";
}

} // namespace

void TfmClient::UploadTable(const transfer::VoucherKind& kind) {
    const std::string table = kind.table;
    const std::vector<Column> columns = adoLocal.query("select * from " + table + " limit 0").columns;
    const std::size_t keyColumn = ResultSet{columns, {}}.columnIndex("流水号").value();

    // The rows marked now; rows marked during the run wait for the next one.
    const Row head =
        adoLocal.query("select count(*), max(流水号) from " + table + " where flag1=1").rows.at(0);
    const auto n = head[0].toInteger().value_or(0);
    const auto last = head[1].toInteger().value_or(0);
    const QString caption = QString::fromUtf8(kind.caption);
    if (n == 0)
        addMessage(timedLine(caption + "检测到没有数据需要上传。"), true);
    else
        addMessage(timedLine(caption + "检测到" + QString::number(n) + "条数据需要上传，正在处理..."), true);

    int successes = 0;
    int failures = 0;
    const auto counts = [&] {
        return "成功" + QString::number(successes) + "条，失败" + QString::number(failures) + "条";
    };
    startProgress(static_cast<int>(n));
    zv::odbc::PreparedStatement pageQuery(
        adoLocal, "select *," + fingerprintOf(columns) + " from " + table +
                      " where flag1=1 and 流水号>? and 流水号<=? order by 流水号 limit ?");
    std::optional<zv::odbc::PreparedStatement> clearPage; // the clearing of a full page's marks
    const transfer::LeadingColumns leading{{"上传时间", "上传IP"}, {"now()", "?"}, {transfer::hostAddress()}};
    std::string insertSql; // the upload view's insert of one row
    std::optional<zv::odbc::PreparedStatement> insertRow;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    try {
        while (n > 0) {
            ResultSet page = pageQuery.query({after, last, uploadPageRows});
            if (page.rows.empty())
                break;
            after = page.rows.back()[keyColumn].integer();
            if (!insertRow) {
                insertSql =
                    transfer::rowInsert(kind.uploadView, " ", columns, std::span(page.rows).first(1), leading)
                        .sql;
                insertRow.emplace(adoServer, insertSql);
            }

            // Each row's values for the insert (the leading columns' first), its key and fingerprint.
            std::vector<Params> sets;
            std::vector<std::pair<Value, Value>> marks;
            for (Row& row : page.rows) {
                marks.emplace_back(row[keyColumn], std::move(row.back()));
                row.pop_back();
                sets.push_back(transfer::rowParams(std::move(row), leading));
            }

            // The page as one array of rows in a transaction, which the server applies whole or not at
            // all; when it refuses it, row by row so that each refused row is listed and counted.
            std::vector<std::pair<Value, Value>> sent;
            if (transfer::runRefusableAlone(adoServer, [&] { insertRow->execBatch(sets); })) {
                sent = std::move(marks);
            } else {
                for (std::size_t i = 0; i < sets.size(); ++i) {
                    if (ExecLogged({insertSql, std::move(sets[i])}, adoServer).empty())
                        sent.push_back(std::move(marks[i]));
                    else
                        ++failures;
                }
            }
            successes += static_cast<int>(sent.size());
            stepProgress(static_cast<int>(page.rows.size()));
            if (!sent.empty()) {
                Params keysAndPrints;
                for (const auto& [key, print] : sent)
                    keysAndPrints.push_back(key);
                for (auto& [key, print] : sent) {
                    keysAndPrints.push_back(std::move(key));
                    keysAndPrints.push_back(std::move(print));
                }
                // A full page's through a statement prepared once; a refused one is run again to be listed.
                const bool full = sent.size() == static_cast<std::size_t>(uploadPageRows);
                if (full && !clearPage)
                    clearPage.emplace(adoLocal, clearMarksSql(table, columns, sent.size()));
                if (!full || !transfer::runRefusableAlone(adoLocal, [&] { clearPage->exec(keysAndPrints); }))
                    ExecLogged({clearMarksSql(table, columns, sent.size()), std::move(keysAndPrints)},
                               adoLocal);
            }
        }
    } catch (const std::exception& error) {
        tellStopped("本次上传", error,
                    counts() + "，其余" + QString::number(n - successes - failures) + "条下次上传。", true);
        throw;
    }
    if (n > 0)
        addMessage("本次上传结束！" + counts() + "。", true);
}

} // namespace hvclient
