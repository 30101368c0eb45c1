#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QComboBox;

namespace hestova::workflows {

// The entries of a driver list: "序号-司机姓名", or the name alone for a driver without a 序号.
const char* driverListSql();

// A voucher's driver picked from its driver list: the driver's own row of 司机表 is copied into the
// voucher, but for what the driver lacks: there the clerk's stays. A name changed afterwards to another
// is no longer that driver: the ID card, licence and phone that the pick filled and nobody changed
// since are emptied, and filled again when the name is the picked one once more. Another driver picked
// empties them alike before his own are copied. Another row of the voucher forgets the pick.
class DriverPick final : public QObject {
public:
    // `columns`: the columns of 司机表 copied, named alike in the voucher.
    DriverPick(QComboBox* list, zv::data::Dataset& voucher, std::vector<const char*> columns);

    // Copies the driver that an entry of the list names; an entry that names no single driver
    // copies nothing.
    void pick(const QString& entry);
    void forget();

private:
    struct Filled {
        const char* column;
        zv::data::Value value;
        bool emptied = false;
    };
    void nameChanged();
    // Empties a field the pick filled, unless it was changed since.
    void takeBack(Filled& filled);

    QComboBox* list_;
    zv::data::Dataset& voucher_;
    std::vector<const char*> columns_;
    std::optional<QString> name_; // the picked driver's
    std::vector<Filled> filled_;
    bool picking_ = false;
    std::vector<zv::data::Subscription> subscriptions_;
};

} // namespace hestova::workflows
