#pragma once

#include "TransferWindow.h"
#include "UploadBatch.h"
#include "odbc/connection.h"
#include "odbc/prepared_statement.h"
#include "row_insert.h"
#include "voucher_kinds.h"

#include <map>
#include <optional>
#include <set>

class QPushButton;

namespace hvserver {

// HVserver's window: moves the uploaded rows into the live tables (on the timer and on "  接 收"),
// keeping the replaced versions.
class TfmServer : public transfer::TransferWindow {
    Q_OBJECT

public:
    explicit TfmServer(std::filesystem::path folder = transfer::executableFolder(),
                       QWidget* parent = nullptr);
    ~TfmServer() override;

    QPushButton* cxButton1;
    zv::odbc::Connection ado;

    // Upload rows listed per page.
    static constexpr int processPageRows = 1000;

    void ProcessUploads(const transfer::VoucherKind& kind);
    // The row insert into `target` of the first row the select gives; nullopt when it gives none.
    std::optional<transfer::BoundStatement> BuildInsertFromQuery(const std::string& target,
                                                                 const std::string& select,
                                                                 const zv::odbc::Params& params);
    // Runs the statement: "" on success, the statement's text when the database refused it (the
    // caller shows it once the row's transaction is rolled back). A lost connection throws.
    std::string ExecChecked(const transfer::BoundStatement& statement);

public slots:
    void Timer1Timer();
    void cxButton1Click();

private:
    // The counters of one kind's run and the vouchers whose earlier upload failed in it: their
    // later uploads wait, so that the newest version is the one that ends up live.
    struct KindRun {
        int successes = 0;
        int failures = 0;
        int duplicates = 0; // rows whose voucher was live with the same content, moved as the others
        std::set<std::pair<std::string, std::string>> held;
    };
    // "成功<n>条，失败<n>条。" and "重复<n>条。" when there were repeats.
    static QString counts(const KindRun& run);
    // One row of the upload table's list on the row path: processed, held or without a voucher number.
    void processListed(const transfer::VoucherKind& kind, UploadBatch& batch, const zv::odbc::Row& row,
                       KindRun& run);
    // Whether a listed row (row number, voucher number, branch, its voucher's pending uploads) may
    // move in a batch: it has a voucher number, that voucher is not held, and this is its only upload.
    static bool batchable(const zv::odbc::Row& row, const KindRun& run);
    // Moves the rows in one transaction; when that is refused, each goes the row path. Empties `rows`.
    void moveTogether(const transfer::VoucherKind& kind, UploadBatch& batch, std::vector<zv::odbc::Row>& rows,
                      KindRun& run);
    // Runs `body` in a transaction under the retry rule, committed when it returns true, rolled back
    // when it returns false; returns what the body returned.
    bool commitIf(const std::function<bool()>& body);

    // The statement of this text prepared on `ado`, once per connection: every upload row runs the
    // same few statements.
    zv::odbc::PreparedStatement& prepared(const std::string& sql);
    std::map<std::string, zv::odbc::PreparedStatement, std::less<>> prepared_;

    // Runs the insert built from the select's first row; a select without a row fails like a
    // refused statement, with the select's text.
    std::string execBuilt(const char* target, const std::string& select, const zv::odbc::Params& params);
    // One upload row in one transaction: "" when it went in (`duplicate` set when the live version it
    // replaced held the same content), else the text of what failed.
    std::string processRow(const transfer::VoucherKind& kind, UploadBatch& batch,
                           const zv::odbc::Value& rowNumber, const zv::odbc::Value& number,
                           const zv::odbc::Value& branch, bool& duplicate);
};

} // namespace hvserver
