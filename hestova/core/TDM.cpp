#include "TDM.h"

#include "odbc/data_source.h"

#include <malloc.h>

TDM* DM = nullptr;

TDM::TDM() {
    DM = this;
    // A search frees its last result and reads the next one whole. Freed memory up to this much stays
    // with the process for it, instead of going back to the system and being faulted in again page by
    // page, which took half the time of reading a month of vouchers.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

TDM::~TDM() {
    if (DM == this)
        DM = nullptr;
}

void TDM::Connect(const QString& server, const QString& userName, const QString& password) {
    ado.close();
    connectionString_ =
        zv::odbc::connectionString(zv::odbc::dataSourceConnection("food", {{"SERVER", server.toStdString()},
                                                                           {"UID", userName.toStdString()},
                                                                           {"PWD", password.toStdString()}}));
    ado.open(connectionString_);
}

std::function<zv::odbc::Connection()> TDM::AnotherConnection(std::chrono::seconds bound) const {
    const std::string seconds = std::to_string(bound.count());
    return [text = connectionString_ +
                   zv::odbc::connectionString({{"READ_TIMEOUT", seconds}, {"WRITE_TIMEOUT", seconds}}),
            login = static_cast<int>(bound.count())] {
        zv::odbc::Connection connection;
        connection.open(text, login);
        return connection;
    };
}

namespace hestova {

void registerFoodDataSource(const QString& server) {
    zv::odbc::registerDataSourceServer("food", server.toStdString());
}

} // namespace hestova
