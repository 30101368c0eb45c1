#include "ScalePort.h"

#include "ScaleSettings.h"

namespace hestova {
namespace {

short portInteger(const QString& text, const char* what) {
    const auto value = parseInteger(text.toStdString());
    if (!value || *value < -32768 || *value > 32767)
        throw zv::DeviceError("'" + text.toStdString() + "' is not a valid " + what);
    return static_cast<short>(*value);
}

// The section of the current scale: "称重器" followed by [称重器] current as written.
std::string currentSection(const zv::IniFile& ini) {
    return std::string(scaleListSection) + ini.readString(scaleListSection, "current", "1");
}

} // namespace

void configureScalePort(zv::TMSComm& comm, const QString& comport, const QString& settings,
                        const QString& threshold) {
    if (comm.PortOpen())
        comm.setPortOpen(false);
    comm.setCommPort(portInteger(comport, "serial port number"));
    comm.setInBufferSize(256);
    comm.setSettings(settings);
    comm.setInputLen(0);
    comm.setInBufferCount(0);
    comm.setRThreshold(portInteger(threshold, "receive threshold"));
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
    fields.start = integerOr(scale.start, 0);
    fields.length = integerOr(scale.length, 0);
    fields.reversed = scale.reversed ? 1 : 0;
    return true;
}

FrameCut currentFrameCut(const zv::IniFile& ini) {
    return readScaleSettings(ini, currentSection(ini)).frameCut();
}

} // namespace hestova
