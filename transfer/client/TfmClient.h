#pragma once

#include "TransferWindow.h"
#include "odbc/connection.h"
#include "row_insert.h"
#include "voucher_kinds.h"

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
};

} // namespace hvclient
