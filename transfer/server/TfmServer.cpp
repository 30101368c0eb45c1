/*
 * The server window moves branch uploads into the live voucher tables on each timer tick or button
 * press. A run reopens the database session, then takes each voucher kind in order: it pages
 * through the upload rows present at its start, gathers rows whose voucher has only that one
 * pending upload into batches moved by UploadBatch in one transaction, and sends every other row,
 * and every row of a refused batch, through processRow, which archives and replaces the voucher's
 * live rows in a transaction of its own. The KindRun of a kind carries its counts and the vouchers
 * held after a failure.
 */
#include "TfmServer.h"

#include "forms/dialogs.h"
#include "odbc/error.h"
#include "odbc/transaction_retry.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hvserver {

using transfer::BoundStatement;
using zv::odbc::Params;
using zv::odbc::ResultSet;
using zv::odbc::Row;
using zv::odbc::Value;

TfmServer::TfmServer(std::filesystem::path folder, QWidget* parent)
    : TransferWindow("Zenvaro粮食-服务器数据上传处理", QSize(698, 593), std::move(folder), parent) {
    setObjectName("fmServer");
    cxButton1 = new QPushButton("  接 收", this);
    cxButton1->setObjectName("cxButton1");
    mainLayout()->addWidget(cxButton1, 0, Qt::AlignLeft);
    connect(cxButton1, &QPushButton::clicked, this, &TfmServer::cxButton1Click);
    connect(Timer1, &QTimer::timeout, this, &TfmServer::Timer1Timer);
    watchConnection(ado, "数据库");
}

TfmServer::~TfmServer() = default;

void TfmServer::cxButton1Click() {
    Timer1Timer();
}

void TfmServer::Timer1Timer() {
    runExclusive([this] {
        const auto password = config().password("Server", "passwd");
        // The cached prepared statements belong to the session about to be closed, so they are
        // dropped first.
        prepared_.clear();
        ado.close();
        try {
            if (!password)
                throw zv::odbc::Error("password does not decipher", "28000", 0);
            // The database's account: [Server] user, root when missing.
            openSession(ado, "food", config().ReadConfig("Server", "user", "root"), *password);
        } catch (const zv::odbc::Error&) {
            tellOutage("数据库连接失败！", Box::Message);
            // Leaving the lambda here ends the run with no voucher kind handled.
            return;
        }
        connectionsOpened();
        for (const auto& kind : transfer::voucherKinds)
            ProcessUploads(kind);
    });
}

zv::odbc::PreparedStatement& TfmServer::prepared(const std::string& sql) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end())
        found = prepared_.emplace(sql, zv::odbc::PreparedStatement(ado, sql)).first;
    return found->second;
}

std::optional<BoundStatement>
TfmServer::BuildInsertFromQuery(const std::string& target, const std::string& select, const Params& params) {
    const auto result = prepared(select).query(params);
    if (result.rows.empty())
        return std::nullopt;
    // Only the first row found is used, inserted with no gap: "insert into v_x( ... ) values( ...
    // )".
    return transfer::rowInsert(target, "", result.columns, std::span<const Row>(result.rows.data(), 1));
}

std::string TfmServer::ExecChecked(const BoundStatement& statement) {
    // Empty on success, the statement with its values inlined when refused; a lost connection or
    // deadlock throws out to the surrounding retry.
    const bool done = transfer::runRefusable([&] { prepared(statement.sql).exec(statement.params); });
    return done ? std::string() : statement.logText();
}

std::string TfmServer::execBuilt(const char* target, const std::string& select, const Params& params) {
    if (auto insert = BuildInsertFromQuery(target, select, params))
        return ExecChecked(*insert);
    // No source row means the step cannot be done; the select itself, with its values, becomes the
    // failure text.
    return BoundStatement{select, params}.logText();
}

bool TfmServer::commitIf(const std::function<bool()>& body) {
    struct Refused {};
    try {
        // The body may run again after a deadlock, so what it reports must be reset at each start.
        zv::odbc::withTransactionRetry(ado, [&](int) {
            if (!body())
                throw Refused{};
        });
        return true;
    } catch (const Refused&) {
        return false;
    }
}

std::string TfmServer::processRow(const transfer::VoucherKind& kind, UploadBatch& batch,
                                  const Value& rowNumber, const Value& number, const Value& branch,
                                  bool& duplicate) {
    const std::string table = kind.table;
    const std::string uploads = kind.uploadTable;
    // Every lookup of the voucher's rows uses these two conditions with the same two values.
    const std::string voucher = "where 凭证号=? and 分厂=?";
    const Params voucherParams{number, branch};

    // The row's statements in one transaction, run again when another session's transaction
    // deadlocks with it; a refused statement rolls the row back.
    std::string failed;
    commitIf([&] {
        failed.clear();
        // Counted inside the transaction and before the live rows are replaced, so it sees what is
        // live.
        duplicate = batch.duplicates({rowNumber.integer()}) > 0;
        if (!prepared("select 流水号 from " + table + " " + voucher).query(voucherParams).rows.empty()) {
            // The archive copy is read from the live table, so it must run before the delete.
            failed = execBuilt(kind.archiveView, "select * from " + table + " " + voucher, voucherParams);
            if (failed.empty())
                failed = ExecChecked({"delete from " + table + " " + voucher, voucherParams});
        }
        if (failed.empty())
            failed =
                execBuilt(kind.insertView, "select * from " + std::string(kind.shapingView) + "  " + voucher,
                          voucherParams);
        if (failed.empty())
            failed = execBuilt(kind.uploadLogView, "select * from " + uploads + "  where 服务器流水号=?",
                               {rowNumber});
        if (failed.empty())
            failed = ExecChecked({"delete from " + uploads + " where 服务器流水号 =  ?", {rowNumber}});
        return failed.empty();
    });
    return failed;
}

void TfmServer::ProcessUploads(const transfer::VoucherKind& kind) {
    const std::string uploads = kind.uploadTable;
    // The rows there now, read in pages; rows uploaded during the run wait for the next one.
    const Row head = ado.query("select count(*), max(服务器流水号) from " + uploads).rows.at(0);
    const auto n = static_cast<int>(head[0].toInteger().value_or(0));
    const auto last = head[1].toInteger().value_or(0);
    const QString caption = QString::fromUtf8(kind.caption);
    if (n == 0) {
        addMessage(timedLine(caption + "检测到没有上传的数据。"), true);
    } else {
        QString branches;
        for (const Row& count :
             ado.query("select 分厂,count(*) as num from " + uploads + " group by 分厂 ").rows)
            branches += QString::fromStdString(count[0].toText()) + "," +
                        QString::fromStdString(count[1].toText()) + "条;";
        addMessage(timedLine(caption + "检测到" + QString::number(n) + "条上传的数据，其中：" + branches +
                             " 正在处理..."),
                   true);
    }

    startProgress(n);
    if (n == 0)
        return;
    // The table may have filled since its statistics were last taken (a day's uploads after a run
    // emptied it): taken afresh, they let every voucher lookup below use its index. An account without
    // the right to take them runs on the old ones.
    try {
        ado.query("analyze table " + uploads);
    } catch (const zv::odbc::Error& error) {
        if (error.connectionLost())
            throw;
    }
    // Declared outside the try so the stop message can report the counts reached.
    KindRun run;
    try {
        // Rows in the order listed: a row whose voucher has no other pending upload joins the batch, any
        // other row goes the row path once the rows before it have moved.
        UploadBatch batch(ado, kind);
        std::vector<Row> together;
        // Keyset paging: each page starts after the last row number of the one before; the fourth
        // column counts the pending uploads of the same voucher.
        const std::string pageQuery =
            "select u.服务器流水号,u.凭证号,u.分厂,(select count(*) from " + uploads +
            " p where p.分厂=u.分厂 and p.凭证号=u.凭证号) from " + uploads +
            " u where u.服务器流水号>? and u.服务器流水号<=? order by u.服务器流水号 limit ?";
        for (std::int64_t after = 0;;) {
            ResultSet page = prepared(pageQuery).query({after, last, processPageRows});
            if (page.rows.empty())
                break;
            after = page.rows.back()[0].integer();
            for (Row& row : page.rows) {
                // The batch gathered so far moves first, keeping rows in their listed order.
                if (!batchable(row, run)) {
                    moveTogether(kind, batch, together, run);
                    processListed(kind, batch, row, run);
                    continue;
                }
                together.push_back(std::move(row));
                if (together.size() == UploadBatch::capacity)
                    moveTogether(kind, batch, together, run);
            }
            // Flushing at every page end means no batch spans two pages.
            moveTogether(kind, batch, together, run);
        }
    } catch (const std::exception& error) {
        tellStopped("处理", error,
                    counts(run) + "其余" +
                        QString::number(n - run.successes - run.failures - run.duplicates) + "条下次处理。",
                    true);
        throw;
    }
    addMessage("处理结束。" + counts(run), true);
}

QString TfmServer::counts(const KindRun& run) {
    return "成功" + QString::number(run.successes) + "条，失败" + QString::number(run.failures) + "条。" +
           (run.duplicates > 0 ? "重复" + QString::number(run.duplicates) + "条。" : QString());
}

bool TfmServer::batchable(const Row& row, const KindRun& run) {
    const Value& number = row[1];
    // A fourth column of 1 means this row is the voucher's only pending upload; a held voucher
    // always goes the row path so it is counted as waiting.
    return !number.isNull() && !number.toText().empty() && row[3].toInteger() == 1 &&
           !run.held.contains({row[2].toText(), number.toText()});
}

void TfmServer::moveTogether(const transfer::VoucherKind& kind, UploadBatch& batch, std::vector<Row>& rows,
                             KindRun& run) {
    if (rows.empty())
        return;
    std::vector<std::int64_t> numbers;
    numbers.reserve(rows.size());
    for (const Row& row : rows)
        numbers.push_back(row[0].integer());
    // Rows sent again with what is live already move as every row does, counted apart.
    std::size_t duplicates = 0;
    // Duplicates are recounted on every attempt, so a retry does not add to a stale count.
    const bool moved = commitIf([&] {
        duplicates = batch.duplicates(numbers);
        return batch.run(numbers);
    });
    if (moved) {
        // E.g. 50 rows with 3 duplicates add 47 successes and 3 duplicates.
        run.successes += static_cast<int>(numbers.size() - duplicates);
        run.duplicates += static_cast<int>(duplicates);
        stepProgress(static_cast<int>(rows.size()));
    } else {
        // A refused batch is rolled back whole; each row is tried alone so one bad row does not
        // stop the rest.
        for (const Row& row : rows)
            processListed(kind, batch, row, run);
    }
    rows.clear();
}

void TfmServer::processListed(const transfer::VoucherKind& kind, UploadBatch& batch, const Row& row,
                              KindRun& run) {
    const Value& rowNumber = row[0];
    const Value& number = row[1];
    const Value& branch = row[2];
    const QString rowText = QString::fromStdString(rowNumber.toText());
    if (number.isNull() || number.toText().empty()) {
        // Such a row is counted in none of the totals and leaves the progress where it is.
        addMessage("流水号" + rowText + "没有凭证号", true);
        return;
    }
    const auto voucher = std::pair{branch.toText(), number.toText()};
    std::string failed;
    bool duplicate = false;
    if (run.held.contains(voucher)) {
        ++run.failures;
        addMessage("流水号" + rowText + "等待同一凭证先前的上传处理成功。", true);
    } else if (failed = processRow(kind, batch, rowNumber, number, branch, duplicate); failed.empty()) {
        // Picks which counter to increase, so each row adds to exactly one.
        ++(duplicate ? run.duplicates : run.successes);
    } else {
        // Shown once the row's transaction is rolled back, so no lock waits on the box.
        ++run.failures;
        // Later uploads of this voucher in the same run fail without running, so they cannot
        // overtake the failed one.
        run.held.insert(voucher);
        zv::forms::showMessage(this, QString::fromStdString(failed));
        addMessage(QString::fromStdString(failed), true);
    }
    stepProgress();
}

} // namespace hvserver
