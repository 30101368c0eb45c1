/*
 * Fills a voucher from the driver-list entry the clerk chose and remembers which personal fields
 * that fill wrote. The lookup matches the entry with kEntry, the same expression the list is built
 * from, so an entry and its driver row agree. Changes of the voucher's name column reach
 * nameChanged, which empties or restores those personal fields. Scrolling or resetting the voucher
 * forgets the pick.
 */
#include "DriverPick.h"

#include "TDM.h"
#include "TextForms.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"

#include <QComboBox>
#include <QScopedValueRollback>
#include <QStringList>
#include <string>
#include <utility>

namespace hestova::workflows {
namespace {

// A driver's list entry; the pick finds the driver by it.
constexpr const char* kEntry = "if(ifnull(序号,'')='',司机姓名,concat(序号,'-',司机姓名))";

constexpr const char* kName = "司机姓名";
// The person's columns: a name that is no longer the picked driver's takes them back.
constexpr const char* kPersonal[] = {"司机身份证", "司机驾驶证", "司机电话"};

bool isPersonal(const char* column) {
    for (const char* personal : kPersonal)
        if (qstrcmp(personal, column) == 0)
            return true;
    return false;
}

} // namespace

// Built once in a function-local static, so the returned pointer stays valid for the rest of the
// program.
const char* driverListSql() {
    static const std::string sql =
        QString(" select %1 from 司机表 order by 司机姓名").arg(kEntry).toStdString();
    return sql.c_str();
}

DriverPick::DriverPick(QComboBox* list, zv::data::Dataset& voucher, std::vector<const char*> columns)
    : QObject(list), list_(list), voucher_(voucher), columns_(std::move(columns)) {
    zv::forms::onChosen(list, this, [this](const QString& entry) {
        zv::forms::guard(list_->window(), [&] { pick(entry); });
    });
    subscriptions_.push_back(voucher.afterScroll.connect([this] { forget(); }));
    subscriptions_.push_back(voucher.rowsReset.connect([this] { forget(); }));
    subscriptions_.push_back(voucher.fieldChanged.connect([this](int column) {
        // Writes made by pick itself are skipped through picking_, as are changes when no pick is
        // remembered or another column changed.
        if (!picking_ && name_ && voucher_.fieldIndex(kName) == column)
            zv::forms::guard(list_->window(), [this] { nameChanged(); });
    }));
}

void DriverPick::pick(const QString& entry) {
    if (!voucher_.active())
        return;
    QStringList names;
    for (const char* column : columns_)
        names << QString::fromUtf8(column);
    const auto rows = DM->ado.query(
        QString("select %1 from 司机表 where %2=? limit 2").arg(names.join(','), kEntry).toStdString(),
        {qv(entry)});
    // limit 2 is enough to tell one driver from several. Zero or two rows copy nothing and leave
    // the earlier pick and its record in place.
    if (rows.rows.size() != 1)
        return;
    // picking_ stays true until the function returns, even when a write throws, so pick's own
    // writes never reach nameChanged.
    const QScopedValueRollback picking(picking_, true);
    // The previous pick's untouched personal fields are emptied before its record is dropped.
    for (Filled& filled : filled_)
        takeBack(filled);
    forget();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const zv::data::Value& value = rows.rows.front().at(i);
        if (value.toText().empty())
            continue; // what the clerk chose stays
        voucher_.fieldByName(columns_[i]).setValue(value);
        // Only personal columns are recorded; copying 司机姓名, 司机身份证 and 车牌号 records just the ID-card
        // value.
        if (isPersonal(columns_[i]))
            filled_.push_back({columns_[i], value});
    }
    // Read back from the voucher, so when the row had no name the clerk's name becomes the picked
    // one.
    name_ = QString::fromStdString(voucher_.fieldByName(kName).asText());
}

void DriverPick::forget() {
    name_.reset();
    filled_.clear();
}

void DriverPick::nameChanged() {
    // Any other name empties the untouched fields; the picked name again restores the emptied ones
    // that are still blank.
    const bool picked = QString::fromStdString(voucher_.fieldByName(kName).asText()) == *name_;
    for (Filled& filled : filled_) {
        if (!picked) {
            takeBack(filled);
        } else if (filled.emptied) {
            zv::data::Field field = voucher_.fieldByName(filled.column);
            if (field.asText().empty())
                field.setValue(filled.value);
            filled.emptied = false;
        }
    }
}

void DriverPick::takeBack(Filled& filled) {
    zv::data::Field field = voucher_.fieldByName(filled.column);
    // Emptied only while the field still holds the picked value and was not emptied before, so a
    // clerk's own edit survives.
    if (!filled.emptied && field.asText() == filled.value.toText()) {
        field.setText(""); // as the clerk empties a box
        filled.emptied = true;
    }
}

} // namespace hestova::workflows
