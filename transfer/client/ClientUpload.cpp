// HVclient's upload: the branch's marked rows go to the centre's upload view, then lose their mark.
#include "TfmClient.h"
#include "host_address.h"
#include "odbc/error.h"
#include "odbc/prepared_statement.h"

#include <limits>
#include <optional>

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

// "update <table> set flag1 = 0 where ..." for the rows whose key and fingerprint are given. A table
// with an update time stamp keeps the one that was sent.
transfer::BoundStatement clearMarks(const std::string& table, const std::vector<Column>& columns,
                                    const std::vector<std::pair<Value, Value>>& keysAndPrints) {
    bool stamped = false;
    for (const auto& column : columns)
        stamped = stamped || zv::odbc::sameFieldName(column.name, "时间戳");
    transfer::BoundStatement statement;
    std::string keys;
    std::string pairs;
    for (const auto& [key, print] : keysAndPrints) {
        keys += keys.empty() ? "?" : ",?";
        pairs += pairs.empty() ? "(?,?)" : ",(?,?)";
        statement.params.push_back(key);
    }
    for (const auto& [key, print] : keysAndPrints) {
        statement.params.push_back(key);
        statement.params.push_back(print);
    }
    statement.sql = "update " + table + " set flag1 = 0" + (stamped ? ",时间戳=时间戳" : "") +
                    " where 流水号 in (" + keys + ") and flag1=1 and (流水号," + fingerprintOf(columns) +
                    ") in (" + pairs + ")";
    return statement;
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
        addMessage(timeStamp() + caption + "检测到没有数据需要上传。", true);
    else
        addMessage(timeStamp() + caption + "检测到" + QString::number(n) + "条数据需要上传，正在处理...",
                   true);

    int successes = 0;
    int failures = 0;
    startProgress(static_cast<int>(n));
    zv::odbc::PreparedStatement pageQuery(
        adoLocal, "select *," + fingerprintOf(columns) + " from " + table +
                      " where flag1=1 and 流水号>? and 流水号<=? order by 流水号 limit ?");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    std::optional<zv::odbc::PreparedStatement> insertPage; // the upload view's insert of a full page
    while (n > 0) {
        ResultSet page = pageQuery.query({after, last, uploadPageRows});
        if (page.rows.empty())
            break;
        after = page.rows.back()[keyColumn].integer();

        std::vector<Value> prints;
        prints.reserve(page.rows.size());
        for (Row& row : page.rows) {
            prints.push_back(std::move(row.back()));
            row.pop_back();
        }
        const transfer::LeadingColumns leading{
            {"上传时间", "上传IP"}, {"now()", "?"}, {transfer::hostAddress()}};

        // The page as one multi-row insert (full pages through a statement prepared once), which the
        // server applies whole or not at all; when it refuses it, row by row so that each refused row
        // is listed and counted.
        const std::span<const Row> rows(page.rows);
        const transfer::BoundStatement pageInsert =
            transfer::rowInsert(kind.uploadView, " ", columns, rows, leading);
        const bool fullPage = rows.size() == static_cast<std::size_t>(uploadPageRows);
        if (fullPage && !insertPage)
            insertPage.emplace(adoServer, pageInsert.sql);
        std::vector<bool> accepted(rows.size(), true);
        const bool pageAccepted = transfer::runRefusableAlone(adoServer, [&] {
            if (fullPage)
                insertPage->exec(pageInsert.params);
            else
                pageInsert.run(adoServer);
        });
        if (!pageAccepted) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                accepted[i] = ExecLogged(transfer::rowInsert(kind.uploadView, " ", columns,
                                                             rows.subspan(i, 1), leading),
                                         adoServer)
                                  .empty();
        }

        std::vector<std::pair<Value, Value>> sent;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            if (accepted[i])
                sent.emplace_back(page.rows[i][keyColumn], prints[i]);
            else
                ++failures;
            stepProgress();
        }
        if (!sent.empty())
            ExecLogged(clearMarks(table, columns, sent), adoLocal);
        successes += static_cast<int>(sent.size());
    }
    if (n > 0)
        addMessage("本次上传结束！成功" + QString::number(successes) + "条，失败" +
                       QString::number(failures) + "条。",
                   true);
}

} // namespace hvclient
