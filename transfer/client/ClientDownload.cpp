// HVclient's download: the centre's vouchers of a date range that the branch lacks.
#include "TfmClient.h"
#include "odbc/prepared_statement.h"

#include <QDateEdit>
#include <optional>
#include <set>

namespace hvclient {

using zv::odbc::Params;
using zv::odbc::ResultSet;
using zv::odbc::Row;
using zv::odbc::Value;

namespace {

// Builds a date-only Value from the picker's date. The query's end bound adddate(?,1) therefore
// reaches midnight after the chosen end day.
Value dateValue(const QDate& date) {
    return Value::date({date.year(), date.month(), date.day()});
}

using VoucherKey = std::pair<std::string, std::string>; // 分厂, 凭证号 as text

// Keys from both databases are compared as text, so a branch row and a centre row match when their
// branch and number read the same.
VoucherKey keyOf(const Value& branch, const Value& number) {
    return {branch.toText(), number.toText()};
}

// "select <what> from <source> where (分厂,凭证号) in (...)" for a page of vouchers, run with
// pageParams(); the unused places are NULL, which matches nothing.
std::string pageSelect(const std::string& what, const std::string& source) {
    // There are always downloadPageRows pairs (200 pairs, 400 parameters), so one prepared
    // statement serves every page, whether it is full or short.
    std::string places;
    for (int i = 0; i < TfmClient::downloadPageRows; ++i)
        places += i == 0 ? "(?,?)" : ",(?,?)";
    return "select " + what + " from " + source + " where (分厂,凭证号) in (" + places + ")";
}

// Takes each voucher's first two columns (branch, number), then pads to the full count. A last
// page of 3 vouchers fills 6 places and pads the other 394.
Params pageParams(const std::vector<const Row*>& vouchers) {
    Params params;
    params.reserve(2 * TfmClient::downloadPageRows);
    for (const Row* voucher : vouchers) {
        params.push_back((*voucher)[0]);
        params.push_back((*voucher)[1]);
    }
    params.resize(2 * TfmClient::downloadPageRows);
    return params;
}

} // namespace

// The tallies of one kind's download: vouchers the branch already had, rows inserted, and rows
// refused or no longer found at the centre.
struct TfmClient::DownloadCount {
    int present = 0;
    int successes = 0;
    int failures = 0;
};

// Lists the centre's vouchers whose tare or settlement time falls in the range, then handles them
// in pages. The statements are prepared once per kind and reused for every page. An error adds the
// stopped line with the counts so far and is rethrown.
void TfmClient::DownloadTable(const transfer::VoucherKind& kind) {
    const std::string view = kind.insertView;
    const Value b = dateValue(edtbegin->date());
    const Value e = dateValue(edtend->date());
    const auto offered = adoServer.query("select 分厂,凭证号 from " + view +
                                             " where (皮重时间>=? and 皮重时间<=adddate(?,1) ) or "
                                             "(结算时间>=? and 结算时间<=adddate(?,1))",
                                         {b, e, b, e});
    // n includes vouchers without a number, which also step the bar, so the bar ends at n.
    const auto n = static_cast<int>(offered.rows.size());
    const QString caption = QString::fromUtf8(kind.caption);
    if (n == 0)
        addMessage(timedLine(caption + "未检测到可下载数据。"), false);
    else
        addMessage(timedLine(caption + "检测到" + QString::number(n) + "条数据可下载。正在下载..."), false);

    startProgress(n);
    DownloadCount count;
    const auto counts = [&] {
        return "本地已有" + QString::number(count.present) + "条数据。下载成功" +
               QString::number(count.successes) + "条数据，失败" + QString::number(count.failures) +
               "条数据。";
    };
    // The insert stays empty until the first page with rows, because its column list is built from
    // the centre's first returned row.
    DownloadPages pages{zv::odbc::PreparedStatement(adoLocal, pageSelect("分厂,凭证号", kind.table)),
                        zv::odbc::PreparedStatement(adoServer, pageSelect("*", view)),
                        {},
                        {}};
    try {
        std::vector<const Row*> page;
        for (const Row& voucher : offered.rows) {
            const Value& number = voucher[1];
            // A voucher without a number cannot be matched, so it is skipped. The pending page is
            // copied first.
            if (number.isNull() || number.toText().empty()) {
                downloadPage(view, pages, page, count); // the messages in the list's order
                page.clear();
                addMessage(caption + "分厂" + QString::fromStdString(voucher[0].toText()) +
                               "有一条没有凭证号的数据，未下载。",
                           false);
                stepProgress();
                continue;
            }
            page.push_back(&voucher);
            // A full page is copied at once and the buffer starts over.
            if (page.size() == static_cast<std::size_t>(downloadPageRows)) {
                downloadPage(view, pages, page, count);
                page.clear();
            }
        }
        // Copies the last, shorter page. downloadPage returns at once when it is empty.
        downloadPage(view, pages, page, count);
    } catch (const std::exception& error) {
        tellStopped("本次下载", error, counts(), false);
        // Rethrown so the caller's error handling (runExclusive in this window) shows the error
        // and clears the busy flag.
        throw;
    }
    // With nothing listed, the earlier line has already said so, so no counts are added.
    if (n > 0)
        addMessage(counts(), false);
}

// Asks the branch which of the page's keys it holds, fetches the rest from the centre with select
// *, and inserts them into the branch.
void TfmClient::downloadPage(const std::string& view, DownloadPages& pages,
                             const std::vector<const Row*>& page, DownloadCount& count) {
    if (page.empty())
        return;
    std::set<VoucherKey> present;
    for (const Row& row : pages.present.query(pageParams(page)).rows)
        present.insert(keyOf(row[0], row[1]));
    std::vector<const Row*> missing;
    for (const Row* voucher : page)
        if (!present.contains(keyOf((*voucher)[0], (*voucher)[1])))
            missing.push_back(voucher);
    // Vouchers the branch already holds count as present and are not fetched.
    count.present += static_cast<int>(page.size() - missing.size());

    // When the branch holds the whole page, the centre is not queried.
    ResultSet rows = missing.empty() ? ResultSet{} : pages.rows.query(pageParams(missing));
    // A voucher gone from the centre since the list was read is a failure.
    count.failures += static_cast<int>(missing.size() - std::min(missing.size(), rows.rows.size()));
    if (!rows.rows.empty()) {
        if (!pages.insert) {
            pages.insertSql = transfer::rowInsert(view, "", rows.columns, std::span(rows.rows).first(1)).sql;
            pages.insert.emplace(adoLocal, pages.insertSql);
        }
        std::vector<Params> sets;
        sets.reserve(rows.rows.size());
        for (Row& row : rows.rows)
            sets.push_back(transfer::rowParams(std::move(row)));
        // The page in one transaction; when the branch refuses it, row by row so that each refused row
        // is listed and counted.
        if (transfer::runRefusableAlone(adoLocal, [&] { pages.insert->execBatch(sets); })) {
            // The whole batch was accepted, so each of its rows counts as a success.
            count.successes += static_cast<int>(sets.size());
        } else {
            // ExecLogged returns empty text for an accepted row and the statement's text for a
            // refused one.
            for (Params& set : sets)
                ++(ExecLogged({pages.insertSql, std::move(set)}, adoLocal).empty() ? count.successes
                                                                                   : count.failures);
        }
    }
    // The bar moves by the whole page, including present, missing and refused vouchers.
    stepProgress(static_cast<int>(page.size()));
}

} // namespace hvclient
