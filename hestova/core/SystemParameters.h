#pragma once

#include <QString>
#include <string>
#include <vector>

namespace hestova {

// Codes of the system parameters in `sysvexo`.
enum SystemParameter : int {
    kCameraOn = 1002,
    kScaleOn = 1003,
    kIdCardReaderOn = 1004,
    kRandomCheckBound = 1005,
    kHandTypedPrice = 1006,
    kPrintWithoutPreview = 1007,
    kFixedMoisture = 1010,
    kStandardMoisture = 1020,
    kDeductionStandard = 1021,
    kMoistureAllowance = 1022,
    kReprintMark = 1023,
    kPriceLookupMode = 1025,
    kUnloadingFee = 1026,
    kMoisturePriceDeduction = 1027,
    kPriceDecimals = 1028,
    kPricingMode = 1029,
    kSettlementPrintsVoucher = 1101,
    kInvoiceFields = 1102,
    kUploadServer = 1103,
    kSmsNumbers = 4001,
    kSmsMonitorNumbers = 4002,
    kPrintInboundEntry = 10011,
    kPrintInboundGross = 10012,
    kPrintInboundTare = 10013,
    kPrintOutboundEntry = 20011,
    kPrintOutboundGross = 20012,
    kPrintOutboundTare = 20013,
    kPrintOtherEntry = 30011,
    kPrintOtherGross = 30012,
    kPrintOtherTare = 30013,
};

// The parameters that stop a window while they are missing or ill-formed (the inbound entry's print
// switch and the price's 1020, 1021 and 1022); the settings window shows one the depot lacks as unset
// and adds it once an administrator gives it a value.
std::vector<int> requiredParameters();
// Where a parameter that a window needs is set in the settings window ("计价设置 → 标准水分").
QString parameterField(int code);
// Why a window cannot go on with `value` of parameter `code` where `kind` ("整数", "数字") is needed:
// the parameter, what it is for and where it is set.
std::string parameterFault(int code, const QString& value, const QString& kind);
// A parameter that must hold an integer; otherwise std::invalid_argument with parameterFault.
int integerParameter(int code);

// One parameter's value as stored, fetched when asked (never cached); "" when the row is missing.
QString readSystemParameter(int code);
// A switch is on when its value is exactly "1" (the print-after-step switches: see isPrintSwitchOn).
bool isSwitchOn(int code);
// The print-after-step switches (10011-30013) read as an integer and compared with 1.
bool isPrintSwitchOn(int code);
// 1007: anything but "0" prints without preview.
bool printsWithoutPreview();
// A parameter's text read as a number the way the depot reads it: surrounding blanks ignored,
// anything that is not a number reads as 0.
double parameterNumber(const QString& text);
// A number in general form: up to 15 significant digits, no trailing zeros, no point for whole numbers.
QString generalNumberText(double value);

} // namespace hestova
