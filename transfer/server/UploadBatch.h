#pragma once

#include "odbc/connection.h"
#include "odbc/prepared_statement.h"
#include "voucher_kinds.h"

#include <cstdint>
#include <vector>

namespace hvserver {

// Upload rows of one kind moved together, in a few statements that each handle all of them, in the
// order of the row path: the live versions they replace archived, then deleted, the new versions
// inserted from the shaping view, the upload rows logged, then removed. Each row's voucher must have
// no other pending upload, so that the shaping view gives that row for it. The statements are
// prepared once.
class UploadBatch {
public:
    // Upload rows per batch.
    static constexpr std::size_t capacity = 200;

    UploadBatch(zv::odbc::Connection& db, const transfer::VoucherKind& kind);

    // Runs the batch's statements on the open transaction: false, having run no further, when the
    // database refused one or they did not touch the rows they should (the caller rolls back). A lost
    // connection, a deadlock and a lock wait time-out throw.
    bool run(const std::vector<std::int64_t>& rowNumbers);

    // How many of the rows (at most `capacity`) have their voucher live with the same content, byte for
    // byte, e.g. sent again after the branch lost the answer to its upload.
    std::size_t duplicates(const std::vector<std::int64_t>& rowNumbers);

private:
    struct Sql;
    UploadBatch(zv::odbc::Connection& db, const Sql& sql);
    static Sql sqlOf(zv::odbc::Connection& db, const transfer::VoucherKind& kind);

    // The row numbers bound to the statements' list of `capacity` places, the rest NULL.
    zv::odbc::Params rowParams(const std::vector<std::int64_t>& rowNumbers) const;

    zv::odbc::PreparedStatement archive_;
    zv::odbc::PreparedStatement deleteLive_;
    zv::odbc::PreparedStatement insertLive_;
    zv::odbc::PreparedStatement log_;
    zv::odbc::PreparedStatement deleteUploads_;
    zv::odbc::PreparedStatement duplicates_;
};

} // namespace hvserver
