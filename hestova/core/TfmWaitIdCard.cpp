/*
 * Reads the holder's name, ID number and address from an ID card into CardName, CardIdNumber and
 * CardAddress through one of two reader libraries, chosen by an ini setting. Each reader first
 * clears the three fields and stops there when the system parameter has reading switched off, so a
 * skipped or failed read leaves them empty.
 */
#include "IdCardTexts.h"
#include "SystemParameters.h"
#include "TfmWait.h"
#include "devices/idcard/cardapi2.h"
#include "devices/idcard/termb.h"
#include "forms/dialogs.h"

bool TfmWait::idCardReadingOn() const {
    bool number = false;
    // Reading is on only when the parameter reads as the integer 1 after trimming: " 1 " switches
    // it on, while "yes" or an empty value does not.
    const int value = hestova::readSystemParameter(hestova::kIdCardReaderOn).trimmed().toInt(&number);
    return number && value == 1;
}

void TfmWait::ReadIdCard() {
    // Without an ini entry the type defaults to 普天; any type other than 国腾 uses the CardApi
    // reader.
    if (IniReadString("身份证阅读器", "type", "普天") == "国腾")
        ReadIdCardTermb();
    else
        ReadIdCardCardApi();
}

void TfmWait::ReadIdCardCardApi() {
    CardName.clear();
    CardIdNumber.clear();
    CardAddress.clear();
    if (!idCardReadingOn())
        return;
    if (zv::cardapi2::OpenCardReader(0, 2) != 0) {
        zv::forms::showMessage(this, "加载身份证阅读器端口失败！");
        return;
    }
    hestova::PersonRecord record{};
    zv::cardapi2::GetPersonMsgW(record.data(), "ssss.bmp");
    CardName = hestova::personField(record, zv::cardapi2::kName);
    CardIdNumber = hestova::personField(record, zv::cardapi2::kIdNumber);
    CardAddress = hestova::personField(record, zv::cardapi2::kAddress);
    zv::cardapi2::CloseCardReader();
}

void TfmWait::ReadIdCardTermb() {
    CardName.clear();
    CardIdNumber.clear();
    CardAddress.clear();
    if (!idCardReadingOn())
        return;
    int port = QueryValue("select comport from comsetting where comid=1004").trimmed().toInt();
    // A blank or non-numeric comport reads as 0 and falls back to port 1001.
    if (port == 0)
        port = 1001;
    if (zv::termb::InitComm(port) != 1) {
        zv::forms::showMessage(this, "身份证阅读器没有设置好1，请检查!");
        return;
    }
    zv::termb::Authenticate();
    if (zv::termb::Read_Content(1) != 1) {
        zv::forms::showMessage(this, "读身份证失败2, 身份证放上面了么？");
        zv::termb::CloseComm();
        return;
    }
    QString name, address, idNumber;
    hestova::termbText(zv::termb::GetPeopleName, 31, name);
    hestova::termbText(zv::termb::GetPeopleAddress, 71, address);
    const int found = hestova::termbText(zv::termb::GetPeopleIDCode, 18, idNumber);
    zv::termb::CloseComm();
    // Only the ID-code read decides success; the port is already closed by now, and on failure the
    // three fields keep their cleared values.
    if (found == 0) {
        zv::forms::showMessage(this, "身份证阅读器没有设置好3");
        return;
    }
    CardName = name;
    CardIdNumber = idNumber;
    CardAddress = address;
}

QString TfmWait::ReadIdCardNumber() {
    if (!idCardReadingOn())
        return {};
    ReadIdCard();
    // The number is copied and all three fields are cleared, so nothing from the card remains in
    // the members after the call.
    const QString number = CardIdNumber;
    CardName.clear();
    CardIdNumber.clear();
    CardAddress.clear();
    return number;
}
