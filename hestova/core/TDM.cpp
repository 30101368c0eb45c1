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

void TDM::Connect(const QString& userName, const QString& password) {
    ado.close();
    const std::pair<std::string, std::string> user{"UID", userName.toStdString()},
        secret{"PWD", password.toStdString()};
    if (hestova::isLocalServer(
            QString::fromStdString(zv::odbc::readDataSource("food", "SERVER").value_or("")))) {
        connectionString_ = zv::odbc::connectionString({{"DSN", "food"}, user, secret});
        ado.open(connectionString_);
        return;
    }
    // The driver takes a data source's socket over its server name, so another server is reached with
    // the data source's values but not its local socket.
    auto attributes = zv::odbc::readDataSource("food");
    std::erase_if(attributes, [](const auto& attribute) {
        return QString::fromStdString(attribute.first).compare("SOCKET", Qt::CaseInsensitive) == 0;
    });
    attributes.push_back(user);
    attributes.push_back(secret);
    connectionString_ = zv::odbc::connectionString(attributes);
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

bool isLocalServer(const QString& server) {
    return server.isEmpty() || server.compare("localhost", Qt::CaseInsensitive) == 0;
}

void registerFoodDataSource(const QString& server) {
    zv::odbc::writeUserDataSource("food",
                                  {{"SERVER", server.toStdString()}, {"Driver", zv::odbc::mariaDbDriver()}});
}

} // namespace hestova
