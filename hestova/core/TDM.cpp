#include "TDM.h"

#include "odbc/data_source.h"

TDM* DM = nullptr;

TDM::TDM() {
    DM = this;
}

TDM::~TDM() {
    if (DM == this)
        DM = nullptr;
}

void TDM::Connect(const QString& password) {
    ado.close();
    ado.open(zv::odbc::connectionString({{"DSN", "food"}, {"UID", "root"}, {"PWD", password.toStdString()}}));
}

namespace hestova {

void registerFoodDataSource(const QString& server) {
    zv::odbc::writeUserDataSource("food",
                                  {{"SERVER", server.toStdString()}, {"Driver", zv::odbc::mariaDbDriver()}});
}

} // namespace hestova
