#include "UploadBatch.h"

#include "row_insert.h"

namespace hvserver {

namespace {

using zv::odbc::Connection;

// The columns "select *" gives of a table or view, quoted, each with `prefix`, joined with ",".
std::string columnsOf(Connection& db, const std::string& name, const std::string& prefix = "") {
    std::string list;
    for (const auto& column : db.query("select * from " + name + " limit 0").columns)
        list += (list.empty() ? "" : ",") + prefix + zv::odbc::quoteIdentifier(column.name);
    return list;
}

// " and binary l.c <=> binary u.c ..." for the voucher columns the shaping view gives, but the upload
// mark: byte for byte, so that a letter's case or a trailing blank changed is a change.
std::string sameContent(Connection& db, const std::string& shapingView) {
    std::string condition;
    for (const auto& column : db.query("select * from " + shapingView + " limit 0").columns) {
        if (zv::odbc::sameFieldName(column.name, "flag1"))
            continue;
        const std::string name = zv::odbc::quoteIdentifier(column.name);
        condition += " and binary l." + name + " <=> binary u." + name;
    }
    return condition;
}

} // namespace

struct UploadBatch::Sql {
    std::string archive, deleteLive, insertLive, log, deleteUploads, duplicates;
};

UploadBatch::Sql UploadBatch::sqlOf(Connection& db, const transfer::VoucherKind& kind) {
    const std::string live = kind.table;
    const std::string uploads = kind.uploadTable;
    std::string places;
    for (std::size_t i = 0; i < capacity; ++i)
        places += i == 0 ? "?" : ",?";
    const std::string batchRows = " u.服务器流水号 in (" + places + ")";
    // The batch's rows first, then their live and shaped versions by voucher, whatever the statistics
    // say (the tables may have grown from empty during the run).
    const std::string sameVoucher = " on l.凭证号=u.凭证号 and l.分厂=u.分厂";
    const std::string liveColumns = columnsOf(db, live);
    const std::string shapedColumns = columnsOf(db, kind.shapingView);
    const std::string uploadColumns = columnsOf(db, uploads);
    return {
        "insert into " + std::string(kind.archiveView) + " (" + liveColumns + ") select " +
            columnsOf(db, live, "l.") + " from " + uploads + " u straight_join " + live + " l" + sameVoucher +
            " where" + batchRows + " order by u.服务器流水号",
        "delete l from " + uploads + " u straight_join " + live + " l" + sameVoucher + " where" + batchRows,
        "insert into " + std::string(kind.insertView) + " (" + shapedColumns + ") select " +
            columnsOf(db, kind.shapingView, "l.") + " from " + uploads + " u straight_join " +
            kind.shapingView + " l" + sameVoucher + " where" + batchRows + " order by u.服务器流水号",
        "insert into " + std::string(kind.uploadLogView) + " (" + uploadColumns + ") select " +
            uploadColumns + " from " + uploads + " u where" + batchRows + " order by u.服务器流水号",
        "delete u from " + uploads + " u where" + batchRows,
        "select count(*) from " + uploads + " u straight_join " + live + " l" + sameVoucher + " where" +
            batchRows + sameContent(db, kind.shapingView),
    };
}

UploadBatch::UploadBatch(Connection& db, const transfer::VoucherKind& kind)
    : UploadBatch(db, sqlOf(db, kind)) {}

UploadBatch::UploadBatch(Connection& db, const Sql& sql)
    : archive_(db, sql.archive), deleteLive_(db, sql.deleteLive), insertLive_(db, sql.insertLive),
      log_(db, sql.log), deleteUploads_(db, sql.deleteUploads), duplicates_(db, sql.duplicates) {}

zv::odbc::Params UploadBatch::rowParams(const std::vector<std::int64_t>& rowNumbers) const {
    zv::odbc::Params params(rowNumbers.begin(), rowNumbers.end());
    params.resize(capacity);
    return params;
}

bool UploadBatch::run(const std::vector<std::int64_t>& rowNumbers) {
    const auto params = rowParams(rowNumbers);
    const auto rows = static_cast<std::int64_t>(rowNumbers.size());
    // Every step must touch each row of the batch once, else the rows go the row path: a voucher with
    // another pending upload (one that came after the rows were listed) gives two shaped rows, a
    // shaping view without the row none.
    bool whole = false;
    const bool accepted = transfer::runRefusable([&] {
        const auto archived = archive_.exec(params);
        if (deleteLive_.exec(params) != archived || insertLive_.exec(params) != rows)
            return;
        whole = log_.exec(params) == rows && deleteUploads_.exec(params) == rows;
    });
    return accepted && whole;
}

} // namespace hvserver

namespace hvserver {

std::size_t UploadBatch::duplicates(const std::vector<std::int64_t>& rowNumbers) {
    return static_cast<std::size_t>(duplicates_.query(rowParams(rowNumbers)).rows.front().at(0).integer());
}

} // namespace hvserver
