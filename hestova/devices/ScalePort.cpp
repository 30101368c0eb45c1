/*
 * Applies one scale's [称重器n] settings to a TMSComm and opens it for the weighing windows. Text
 * settings are turned into control values here. Any value that the control or the integer parse
 * refuses becomes a zv::DeviceError, whose Chinese text names the setting and tells the operator
 * to correct it in the scale settings window.
 */
#include "ScalePort.h"

#include "ScaleSettings.h"

namespace hestova {
namespace {

// A setting the control refuses, told in the words of the scale settings window.
[[noreturn]] void refuseSetting(const char* setting, const QString& text, const char* expected) {
    throw zv::DeviceError(QStringLiteral("称重器的%1“%2”不正确，%3。请在“地磅设置”中修改。")
                              .arg(QString::fromUtf8(setting), text, QString::fromUtf8(expected))
                              .toStdString());
}

short portInteger(const QString& text, const char* setting, const char* expected) {
    const auto value = parseInteger(text.toStdString());
    // The control takes port numbers and thresholds as a short, so values outside that range are
    // refused just like non-integers.
    if (!value || *value < -32768 || *value > 32767)
        refuseSetting(setting, text, expected);
    return static_cast<short>(*value);
}

// The section of the current scale: "称重器" followed by [称重器] current as written.
std::string currentSection(const zv::IniFile& ini) {
    // The current number is appended as written, without integer parsing: current "2" gives
    // "称重器2".
    return std::string(scaleListSection) + ini.readString(scaleListSection, "current", "1");
}

} // namespace

void configureScalePort(zv::TMSComm& comm, const QString& comport, const QString& settings,
                        const QString& threshold) {
    // The port is closed first so the settings below are applied to a closed port.
    if (comm.PortOpen())
        comm.setPortOpen(false);
    constexpr char kPortExpected[] = "应为串口号（1、2……）";
    const short port = portInteger(comport, "端口", kPortExpected);
    try {
        comm.setCommPort(port);
    } catch (const zv::DeviceError&) {
        // The control's own refusal is thrown again with the operator's wording and the expected
        // form.
        refuseSetting("端口", comport, kPortExpected);
    }
    comm.setInBufferSize(256);
    try {
        comm.setSettings(settings);
    } catch (const zv::DeviceError&) {
        refuseSetting("串口参数（波特率,校验位,数据位,停止位）", settings,
                      "应如 9600,n,8,1：校验位为 n、e、o、m 或 s，数据位为 5 到 8，停止位为 1 或 2");
    }
    comm.setInputLen(0);
    comm.setInBufferCount(0);
    comm.setRThreshold(portInteger(threshold, "接收阈值", "应为整数"));
    comm.setInputMode(0);
}

bool openScalePort(zv::TMSComm& comm, QLineEdit& weightField, std::string_view weighbridgeSwitch,
                   const zv::IniFile& ini, FrameFields& fields,
                   const std::function<void(const QString&)>& showMessage) {
    if (weighbridgeSwitch != "1") {
        weightField.setReadOnly(false);
        return false;
    }
    weightField.setReadOnly(true);
    const ScaleSettings scale = readScaleSettings(ini, currentSection(ini));
    configureScalePort(comm, QString::fromStdString(scale.comport),
                       QString::fromStdString(scale.commSettings()), QString::fromStdString(scale.threshold));
    try {
        comm.setPortOpen(false);
        comm.setPortOpen(true);
    } catch (const zv::DeviceError&) {
        showMessage(QString::fromUtf8(scaleNotReadyMessage));
        return false;
    }
    // The frame fields change only after a successful open, so a failure leaves the previous ones
    // in use. A start or length that is not an integer becomes 0.
    fields.start = integerOr(scale.start, 0);
    fields.length = integerOr(scale.length, 0);
    fields.reversed = scale.reversed ? 1 : 0;
    return true;
}

FrameCut currentFrameCut(const zv::IniFile& ini) {
    return readScaleSettings(ini, currentSection(ini)).frameCut();
}

QString currentScaleName(const zv::IniFile& ini) {
    return QString::fromStdString(readScaleSettings(ini, currentSection(ini)).name);
}

} // namespace hestova
