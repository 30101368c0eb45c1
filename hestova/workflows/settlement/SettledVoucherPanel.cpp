/*
 * Lays out one read-only line edit per kFields entry, fills them from a dataset row and builds an
 * explanation of the amounts from their shown texts. Construction, clearing and filling all walk
 * kFields, and each edit is found again by its object name, so any name passed to field() or
 * text() must come from that table. showVoucher empties everything first, fills the edits, then
 * loads the print history keyed by the shown branch and number; explanation reads the edits back,
 * so it reflects whatever showVoucher last wrote.
 */
#include "SettledVoucherPanel.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "UnitPrice.h"
#include "VoucherKinds.h"
#include "text/format_float.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

// Selects how showVoucher turns a field's column value into text; the quoted patterns are the ones
// handed to formatFloat.
enum class Shown {
    Text,    // the column's text
    Grouped, // "#,##0"
    Money,   // "#,##0.00"
    Pure,    // 净重 − 水扣量2 as "#,##0"
};

// control is also the QLineEdit's object name, the key field() searches by.
struct PanelField {
    const char* control;
    const char* label;
    const char* column; // in pricing mode "标准单价" too, unless standardColumn is given
    Shown shown = Shown::Text;
    const char* standardColumn = nullptr;
};

// Order fixes the layout: entry i sits in grid row i/4, label column (i%4)*2 with its edit beside
// it, so the 28 entries make 7 rows of four. 净重 is read twice, by edtJZ as it is and by edtCZ as
// the Pure difference.
const PanelField kFields[] = {
    {"edtCorp", "分厂：", "分厂"},
    {"edtPZH", "凭证号：", "凭证号"},
    {"edtXM", "姓名：", "姓名"},
    {"edtSFZ", "身份证：", "身份证"},
    {"edtSGXZ", "收购性质：", "收购性质"},
    {"edtYLPM", "原粮品名：", "原粮品名"},
    {"edtDZ", "地址：", "地址"},
    {"edtDanJia", "实际单价：", "实际单价"},
    {"edtDJ", "等级：", "等级"},
    {"edtSF", "水分：", "水分"},
    {"edtZZ", "杂质：", "杂质"},
    {"edtRZ", "容重：", "容重"},
    {"edtMZ", "毛重：", "毛重", Shown::Grouped},
    {"edtPZ", "皮重：", "皮重", Shown::Grouped},
    {"edtKZ", "掺杂扣重：", "掺杂扣重"},
    {"edtJZ", "净重：", "净重", Shown::Grouped},
    {"edtBZS", "标准水分：", "标准水分"},
    {"edtKLS", "扣量标准：", "扣量标准"},
    {"edtSKZ", "水扣量：", "水扣量2", Shown::Grouped},
    {"edtCZ", "扣水后纯重：", "净重", Shown::Pure},
    {"edtBZSJ", "标准单价：", "标准单价"},
    {"edtSKJ", "水分扣价：", "水分扣价"},
    {"edtXCBZ", "卸车费标准：", "卸车费标准"},
    {"edtXCF", "卸车费：", "卸车费2", Shown::Money},
    {"edtYFK", "应付款：", "应付款", Shown::Money, "应付款2"},
    {"edtKZSF", "扣整晒费：", "扣整晒费1", Shown::Money, "扣整晒费2"},
    {"edtYFBT", "运费补贴：", "运费补贴"},
    {"edtSFK", "实付款：", "实付款", Shown::Money, "实付款2"},
};

// An absent value, such as a null column, yields an empty string rather than a formatted zero.
QString formatted(const char* pattern, const std::optional<zv::Decimal>& value) {
    return value ? QString::fromStdString(zv::formatFloat(pattern, *value)) : QString();
}

// Reads the global price mode at each call, so filling and explaining follow the mode current at
// that moment.
bool standardPricing() {
    return fmMain->PriceMode == kStandardPriceMode;
}

} // namespace

SettledVoucherPanel::SettledVoucherPanel(QWidget* owner) : QWidget(owner) {
    auto* grid = new QGridLayout;
    int slot = 0;
    for (const PanelField& f : kFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(f.control);
        edit->setReadOnly(true);
        auto* label = new QLabel(f.label, this);
        label->setBuddy(edit);
        // For example slot 5 lands in row 1, its label in column 2 and its edit in column 3.
        grid->addWidget(label, slot / 4, (slot % 4) * 2, Qt::AlignRight);
        grid->addWidget(edit, slot / 4, (slot % 4) * 2 + 1);
        ++slot;
    }
    cxMemo = new QPlainTextEdit(this);
    cxMemo->setObjectName("cxMemo");
    cxMemo->setReadOnly(true);
    memoZJchar = new QPlainTextEdit(this);
    memoZJchar->setObjectName("memoZJchar");
    memoZJchar->setReadOnly(true);
    memoZJchar->setMaximumHeight(90);

    auto* history = new QHBoxLayout;
    history->addWidget(new QLabel("质检标识码：", this), 0, Qt::AlignTop);
    history->addWidget(memoZJchar);
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addLayout(history);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 3);
    layout->addWidget(cxMemo, 2);
}

// Returns null when no child has that name; text() uses the result unchecked.
QLineEdit* SettledVoucherPanel::field(const char* control) const {
    return findChild<QLineEdit*>(QString::fromUtf8(control));
}

QString SettledVoucherPanel::text(const char* control) const {
    return field(control)->text();
}

void SettledVoucherPanel::clear() {
    for (const PanelField& f : kFields)
        field(f.control)->clear();
    cxMemo->clear();
    memoZJchar->clear();
}

void SettledVoucherPanel::showVoucher(zv::data::Dataset& row) {
    // Clearing first means an empty row leaves all fields, the history and the old explanation
    // blank.
    clear();
    if (row.isEmpty())
        return;
    const bool standard = standardPricing();
    for (const PanelField& f : kFields) {
        // Only entries with a standardColumn switch in standard pricing; edtYFK reads 应付款2 there
        // and 应付款 otherwise.
        const char* column = standard && f.standardColumn ? f.standardColumn : f.column;
        const zv::odbc::Value value = row.fieldByName(column).value();
        QString shown;
        switch (f.shown) {
        case Shown::Text:
            shown = textOf(value);
            break;
        case Shown::Grouped:
            shown = formatted("#,##0", value.toDecimal());
            break;
        case Shown::Money:
            shown = formatted("#,##0.00", value.toDecimal());
            break;
        case Shown::Pure: {
            const auto net = value.toDecimal();
            // The deduction comes from 水扣量2 of the same row whatever the pricing mode.
            const auto deduction = row.fieldByName("水扣量2").value().toDecimal();
            // Both values are needed, else the field stays empty; 净重 10000 and 水扣量2 150 show as
            // "9,850".
            shown = formatted("#,##0", net && deduction ? std::optional(*net - *deduction) : std::nullopt);
            break;
        }
        }
        field(f.control)->setText(shown);
    }
    // The history is keyed by the branch and number just written into the edits, as text.
    showPrintHistory(text("edtCorp"), text("edtPZH"));
}

void SettledVoucherPanel::showPrintHistory(const QString& branch, const QString& number) {
    // Joins the verify records to the terminal table by mac and keeps those whose 类型 starts with
    // 凭证, newest first; the number is bound as an integer, 0 for non-numeric text.
    const zv::odbc::ResultSet rows = DM->ado.query(
        "select 打印字符串,打印人,打印时间,描述 from foodin_verify a,终端表 b where a.分厂=? and a.mac=b.mac "
        "and 类型 like '凭证%' and 凭证号=? order by 打印时间 desc",
        {qv(branch), zv::odbc::Value(number.toLongLong())});
    QStringList lines;
    for (const zv::odbc::Row& row : rows.rows) {
        QStringList values;
        for (std::size_t i = 0; i < row.size(); ++i)
            values << textOf(row.at(i));
        lines << values.join(' ');
    }
    memoZJchar->setPlainText(lines.join('\n'));
}

QStringList SettledVoucherPanel::explanation() const {
    const bool standard = standardPricing();
    // A reserve voucher, recognised by its shown 收购性质 text, leaves 扣杂 and 卸车费 out of both the
    // figures and the 实付款 formula.
    const bool reserve = text("edtSGXZ") == QString::fromUtf8(reserveNature.data(), reserveNature.size());
    QStringList lines;
    lines << "原粮品名：" + text("edtYLPM") + "  收购性质：" + text("edtSGXZ");
    lines << "水分：" + text("edtSF") + " 等级：" + text("edtDJ") + " 容重：" + text("edtRZ") + " 杂质%：" +
                 text("edtZZ");
    lines << "标准水分：" + text("edtBZS") + " 标水单价：" + text("edtBZSJ") + "元/吨";
    lines << "扣量标准：" + text("edtKLS") + " 水分扣价：" + text("edtSKJ");
    lines << "毛重：" + text("edtMZ") + "公斤," + " 皮重：" + text("edtPZ") + "公斤" +
                 (reserve ? QString() : "扣杂：" + text("edtKZ") + "公斤");
    lines << "净重：" + text("edtJZ") + "公斤";
    lines << "水扣量：" + text("edtSKZ") + "公斤";
    lines << "扣水后纯重：" + text("edtCZ") + "公斤";
    // The method line quotes the shown 标准单价 in standard pricing, otherwise the shown 实际单价.
    lines << (standard ? "算价方式：标准单价 - " + text("edtBZSJ")
                       : "算价方式：实际单价 - " + text("edtDanJia")) +
                 "元/吨";
    lines << "应付款：" + text("edtYFK") + "元";
    if (!reserve)
        lines << "卸车费标准：每吨" + text("edtXCBZ") + "元，卸车费：" + text("edtXCF") + "元";
    lines << "运费补贴：" + text("edtYFBT") + "元";
    lines << "扣整晒费：" + text("edtKZSF") + "元";
    lines << "实付款：" + text("edtSFK") + "元";
    // A blank line separates the figures from the general formulas after it.
    lines << " ";
    lines << "水扣量 = 净重 * (水分-标准水分)*扣量标准/100 ";
    lines << (standard ? "应付款 = 扣水后重 * 标准单价" : "应付款 = 净重 * 单价");
    lines << "扣整晒费 = 应付款 * (水分-标准水分) * 水分扣价/100 ";
    lines << (reserve ? "实付款 = 应付款 - 扣整晒费 + 运费补贴"
                      : "实付款 = 应付款 - 扣整晒费 - 卸车费 + 运费补贴");
    return lines;
}

void SettledVoucherPanel::explain() {
    // With no voucher number shown, cxMemo is left untouched.
    if (text("edtPZH").isEmpty())
        return;
    cxMemo->setPlainText(explanation().join('\n'));
}

} // namespace hestova::workflows
