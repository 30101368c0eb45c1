#pragma once

#include "TransferWindow.h"
#include "odbc/connection.h"
#include "odbc/prepared_statement.h"
#include "row_insert.h"
#include "voucher_kinds.h"

#include <optional>

class QAction;
class QDateEdit;
class QPushButton;

namespace hvclient {

// HVclient's window: uploads the branch's marked vouchers into the centre's upload views (on the
// timer and on " 上 传") and downloads the centre's vouchers of a date range that the branch lacks.
class TfmClient : public transfer::TransferWindow {
    Q_OBJECT

public:
    explicit TfmClient(std::filesystem::path folder = transfer::executableFolder(),
                       QWidget* parent = nullptr);
    ~TfmClient() override;

    QPushButton* cxButton1;
    QDateEdit* edtbegin;
    QDateEdit* edtend;
    QPushButton* bbnDown;
    QAction* actUpload;
    QAction* actDown;

    zv::odbc::Connection adoServer;
    zv::odbc::Connection adoLocal;

    // Marked rows read and sent together (one array of rows), their marks cleared in one statement;
    // larger pages were no quicker and take more memory.
    static constexpr int uploadPageRows = 200;

    // Vouchers looked up and copied together in a download (one array of rows in one transaction).
    static constexpr int downloadPageRows = 200;

    void UploadTable(const transfer::VoucherKind& kind);
    void DownloadTable(const transfer::VoucherKind& kind);
    // Runs the statement under the retry rule; a refused one is listed and logged, and its text
    // returned ("" on success). A lost connection throws.
    std::string ExecLogged(const transfer::BoundStatement& statement, zv::odbc::Connection& connection);

public slots:
    void Timer1Timer();
    void actUploadExecute();
    void actDownExecute();

protected:
    void FormShow() override;

private:
    // Server connection, branch connection and account check; false (after its message) ends the run.
    bool connectDatabases();

    // A download's statements of one kind: the branch's vouchers of a page, the centre's rows of a
    // page, and the insert into the branch, prepared with the first rows.
    struct DownloadPages {
        zv::odbc::PreparedStatement present;
        zv::odbc::PreparedStatement rows;
        std::string insertSql;
        std::optional<zv::odbc::PreparedStatement> insert;
    };
    struct DownloadCount;
    // Copies the vouchers of the page (branch and number rows of the centre's list) that the branch lacks.
    void downloadPage(const std::string& view, DownloadPages& pages,
                      const std::vector<const zv::odbc::Row*>& page, DownloadCount& count);
};

} // namespace hvclient
