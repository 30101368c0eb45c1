/*
 * Tests two ID-card reader libraries chosen in cbType: "普天" goes through cardapi2, any other
 * choice through termb. Both paths fill the nine read-only boxes in fields, and kFieldLabels,
 * kRecordFields and kTermbFields are parallel tables indexed by the same position as fields. A
 * path writes its reader type to [身份证阅读器] type in the ini only after it got past opening and
 * reading the card. The termb path also uses the port in Edit10 and shows the photo file; the
 * cardapi2 path uses neither.
 */
#include "TfmReadIDCard.h"

#include "IdCardTexts.h"
#include "ProgramFolder.h"
#include "TfmWait.h"
#include "devices/idcard/termb.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"
#include "forms/widget_kinds.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// Nine labels, one per box in fields; the constructor and both read paths index all three tables
// up to fields.size(), so each table must keep nine entries in the same order.
constexpr const char* kFieldLabels[] = {"姓名", "性别",     "民族",     "生日",    "号码",
                                        "住址", "开始日期", "结束日期", "签发机关"};

// The record field of each shown field, in the order of kFieldLabels.
constexpr zv::cardapi2::RecordField kRecordFields[] = {
    zv::cardapi2::kName,      zv::cardapi2::kSex,      zv::cardapi2::kNation,
    zv::cardapi2::kBirthDate, zv::cardapi2::kIdNumber, zv::cardapi2::kAddress,
    zv::cardapi2::kValidFrom, zv::cardapi2::kValidTo,  zv::cardapi2::kAuthority};

// A termb getter and the buffer length passed with it to termbText, e.g. 71 for the address.
struct TermbField {
    hestova::TermbGetter getter;
    int length;
};
constexpr TermbField kTermbFields[] = {
    {zv::termb::GetPeopleName, 31},    {zv::termb::GetPeopleSex, 6},     {zv::termb::GetPeopleNation, 11},
    {zv::termb::GetPeopleBirthday, 9}, {zv::termb::GetPeopleIDCode, 19}, {zv::termb::GetPeopleAddress, 71},
    {zv::termb::GetStartDate, 9},      {zv::termb::GetEndDate, 9},       {zv::termb::GetDepartment, 31}};
// Position of 结束日期 in the tables; its getter's result alone decides whether the termb read counts
// as a success.
constexpr std::size_t kEndDate = 7;

} // namespace

TfmReadIDCard::TfmReadIDCard(QWidget* owner) : QDialog(owner) {
    setObjectName("fmReadIDCard");
    setWindowTitle("身份证阅读器");
    auto* layout = new QHBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    cbType = new QComboBox(this);
    cbType->setObjectName("cbType");
    cbType->addItems({"普天", "国腾"});
    form->addRow("阅读器类型：", cbType);
    // Defaults to 1001, the first USB port in the range shown on the label below.
    Edit10 = new QLineEdit("1001", this);
    Edit10->setObjectName("Edit10");
    form->addRow("端口：", Edit10);
    form->addRow(new QLabel("(串口:1--16;USB:1001--1006)", this));
    zv::forms::makeNumberBox(Edit10, zv::forms::NumberKind::Integer, "端口");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = new QLineEdit(this);
        fields[i]->setObjectName(QString("Edit%1").arg(i + 1));
        fields[i]->setReadOnly(true);
        // Position 5 is 住址, the longest field, so it gets the wider box.
        fields[i]->setMinimumWidth(i == 5 ? 360 : 200);
        form->addRow(QString(kFieldLabels[i]) + "：", fields[i]);
    }
    Button1 = new QPushButton("测试", this);
    Button1->setObjectName("Button1");
    form->addRow(Button1);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    // The photo label has a fixed 102 by 126 size and stretches whatever picture it is given to
    // fill it.
    Image1->setFixedSize(102, 126);
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::Box);
    zv::forms::setWidgetKind(Image1, zv::forms::WidgetKind::Image);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    connect(Button1, &QPushButton::clicked, this, &TfmReadIDCard::Button1Click);
}

void TfmReadIDCard::Button1Click() {
    zv::forms::guard(this, [this] {
        if (cbType->currentText() == "普天")
            testCardApi();
        else
            testTermb();
    });
}

void TfmReadIDCard::clearFields() {
    for (QLineEdit* field : fields)
        field->clear();
    Image1->clear();
}

void TfmReadIDCard::testCardApi() {
    // A nonzero result ends the test without a message; this path never reads Edit10.
    if (zv::cardapi2::OpenCardReader(0, 2) != 0)
        return;
    zv::forms::showMessage(this, "加载端口成功");
    hestova::PersonRecord record{};
    // The raw result code is shown after the boxes are filled, whatever its value, so a failed
    // read shows whatever the record holds.
    const int result = zv::cardapi2::GetPersonMsgW(record.data(), "ssss.bmp");
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(hestova::personField(record, kRecordFields[i]));
    zv::forms::showMessage(this, QString::number(result));
    zv::cardapi2::CloseCardReader();
    // Reached only when the reader opened, whatever GetPersonMsgW returned.
    fmWait->IniWriteString("身份证阅读器", "type", "普天");
}

void TfmReadIDCard::testTermb() {
    // Clearing first means a failed termb read leaves empty boxes rather than the previous card's
    // values.
    clearFields();
    bool number = false;
    // The port text is trimmed before toInt, so " 1001 " parses and "abc" stops here with a
    // message.
    const int port = Edit10->text().trimmed().toInt(&number);
    if (!number) {
        zv::forms::showMessage(this, "“端口”必须是整数！");
        Edit10->setFocus();
        return;
    }
    // InitComm and Read_Content report success as 1; any other value counts as failure.
    if (zv::termb::InitComm(port) != 1) {
        zv::forms::showMessage(this, "打开串口失败!");
        return;
    }
    zv::termb::Authenticate();
    // On failure the library's code is appended to the message and the port is closed before
    // returning.
    if (const int read = zv::termb::Read_Content(1); read != 1) {
        zv::forms::showMessage(this, "读卡失败!" + QString::number(read));
        zv::termb::CloseComm();
        return;
    }
    std::array<QString, 9> texts;
    std::array<int, 9> results{};
    // All nine getters run before the port is closed, each filling texts[i] and giving its result
    // in results[i].
    for (std::size_t i = 0; i < texts.size(); ++i)
        results[i] = hestova::termbText(kTermbFields[i].getter, kTermbFields[i].length, texts[i]);
    zv::termb::CloseComm();
    // A zero result for the end date refuses the whole read and leaves the boxes cleared, even if
    // other fields returned text.
    if (results[kEndDate] == 0) {
        zv::forms::showMessage(this, "获取卡信息失败!");
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(texts[i]);
    // The photo is loaded from qz/pic/zp.bmp under the program folder after the text fields are
    // set.
    Image1->setPixmap(QPixmap(hestova::programPath("qz/pic/zp.bmp")));
    fmWait->IniWriteString("身份证阅读器", "type", "国腾");
}
