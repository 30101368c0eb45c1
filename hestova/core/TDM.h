#pragma once

#include "data/dataset.h"
#include "odbc/connection.h"
#include "report/report.h"

#include <QString>
#include <chrono>
#include <functional>

// The data module: the program's one database connection and the queries that windows share.
class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Opens `ado` on `server` with the other values of the data source "food", as user; closes it
    // first. A server other than the local one is reached by its name, never through the data source's
    // socket. Throws odbc::Error.
    void Connect(const QString& server, const QString& user, const QString& password);
    // Opens another connection to the server of `ado` as its user each time it is called, for a thread
    // of its own (it does not need the data module): opening it and each statement wait at most `bound`
    // for the server. The opening throws odbc::Error.
    std::function<zv::odbc::Connection()> AnotherConnection(std::chrono::seconds bound) const;

    zv::odbc::Connection ado;
    // The upload connection; the program prepares statements for it but never opens it.
    zv::odbc::Connection adoRemoteServer;
    zv::data::Dataset qr{ado};
    zv::data::Dataset qrRecord{ado};
    zv::data::Dataset qrRK{ado};
    zv::data::Dataset qrPZ{ado};
    zv::data::Dataset qrReport{ado};
    zv::data::Dataset qrS_SZ{ado};
    zv::data::Dataset qrS_SZ_detail{ado};
    // The report of the voucher prints, day reports and the test print; its dataset is qrReport.
    zv::report::Report frxReportRK;

private:
    std::string connectionString_;
};

extern TDM* DM;

namespace hestova {

// Points the user data source "food" at a server: SERVER, and the MariaDB driver where no source
// names one; its other values (DATABASE, PORT, SOCKET) are provisioned outside the program. Throws
// odbc::Error when the user's file cannot be written.
void registerFoodDataSource(const QString& server);

} // namespace hestova
