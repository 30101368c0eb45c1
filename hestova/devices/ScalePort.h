// Opening a weighing window's scale port (the work of TfmWait.OpenScalePort) and the per-frame cut
// settings (read by TfmWait.ExtractWeight).
#pragma once

#include "WeightReceiver.h"
#include "devices/ms_comm.h"
#include "ini/ini_file.h"

#include <QLineEdit>
#include <QString>
#include <functional>
#include <string_view>

namespace hestova {

inline constexpr char scaleNotReadyMessage[] = "称重器没有设置好，请检查1。";

// Puts the settings of the comm control as the scale port wants them: port number, 256-byte buffer,
// settings text, whole-buffer input, buffer cleared, receive threshold, text mode. The port is
// closed first. Throws zv::DeviceError, its text in Chinese naming the setting, for a port number or
// threshold that is not an integer and for a port or settings the control refuses.
void configureScalePort(zv::TMSComm& comm, const QString& comport, const QString& settings,
                        const QString& threshold);

// With the weighbridge switched on (`weighbridgeSwitch`, system parameter 1003, exactly "1") makes
// the weight field read-only, configures the control from the current [称重器n] and opens it; on
// success sets `fields` from the section. An open failure shows scaleNotReadyMessage through
// `showMessage` and leaves the port closed and `fields` as they were. Configuration errors throw as
// configureScalePort does. Switched off, only makes the weight field editable. Returns whether the
// port was opened.
bool openScalePort(zv::TMSComm& comm, QLineEdit& weightField, std::string_view weighbridgeSwitch,
                   const zv::IniFile& ini, FrameFields& fields,
                   const std::function<void(const QString&)>& showMessage);

// The cut of the scale that is current now.
FrameCut currentFrameCut(const zv::IniFile& ini);
// The name of the scale that is current now, as the operator knows it ([称重器n] name).
QString currentScaleName(const zv::IniFile& ini);

} // namespace hestova
