// HVclient's download: the centre's vouchers of a date range that the branch lacks.
#include "TfmClient.h"

#include <QDateEdit>

namespace hvclient {

using zv::odbc::Row;
using zv::odbc::Value;

namespace {

Value dateValue(const QDate& date) {
    return Value::date({date.year(), date.month(), date.day()});
}

} // namespace

void TfmClient::DownloadTable(const transfer::VoucherKind& kind) {
    const std::string view = kind.insertView;
    const Value b = dateValue(edtbegin->date());
    const Value e = dateValue(edtend->date());
    const auto offered = adoServer.query("select 分厂,凭证号 from " + view +
                                             " where (皮重时间>=? and 皮重时间<=adddate(?,1) ) or "
                                             "(结算时间>=? and 结算时间<=adddate(?,1))",
                                         {b, e, b, e});
    const auto n = static_cast<int>(offered.rows.size());
    const QString caption = QString::fromUtf8(kind.caption);
    if (n == 0)
        addMessage(timeStamp() + caption + "未检测到可下载数据。", false);
    else
        addMessage(timeStamp() + caption + "检测到" + QString::number(n) + "条数据可下载。正在下载...",
                   false);

    startProgress(n);
    int present = 0;
    int successes = 0;
    int failures = 0;
    for (const Row& voucher : offered.rows) {
        const Value& branch = voucher[0];
        const Value& number = voucher[1];
        if (number.isNull() || number.toText().empty()) {
            addMessage(caption + "分厂" + QString::fromStdString(branch.toText()) +
                           "有一条没有凭证号的数据，未下载。",
                       false);
        } else if (!adoLocal
                        .query("select 流水号 from " + std::string(kind.table) + " where 凭证号=? and 分厂=?",
                               {number, branch})
                        .rows.empty()) {
            ++present;
        } else {
            const auto row =
                adoServer.query("select * from " + view + " where 分厂=? and 凭证号=?", {branch, number});
            if (row.rows.empty()) {
                ++failures; // gone from the centre since the list was read
            } else {
                const auto insert =
                    transfer::rowInsert(view, "", row.columns, std::span<const Row>(row.rows.data(), 1));
                ++(ExecLogged(insert, adoLocal).empty() ? successes : failures);
            }
        }
        stepProgress();
    }
    if (n > 0)
        addMessage("本地已有" + QString::number(present) + "条数据。下载成功" + QString::number(successes) +
                       "条数据，失败" + QString::number(failures) + "条数据。",
                   false);
}

} // namespace hvclient
