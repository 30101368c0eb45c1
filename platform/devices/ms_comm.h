// Serial-port control (TMSComm): a numbered COM port read on the GUI thread. Received bytes are
// buffered; OnComm is raised through the event loop whenever at least RThreshold bytes wait.
// Failures throw DeviceError.
#pragma once

#include "devices/comm_settings.h"
#include "devices/device_error.h"
#include "serial/serial_port.h"

#include <QObject>
#include <QString>
#include <string>

class QSocketNotifier;

namespace zv {

class TMSComm : public QObject {
    Q_OBJECT

public:
    static constexpr short comEvReceive = 2;

    explicit TMSComm(QObject* parent = nullptr);
    ~TMSComm() override;

    // True opens the port COM<CommPort> with Settings; false closes it.
    bool PortOpen() const { return port_.isOpen(); }
    void setPortOpen(bool open);

    short CommPort() const { return commPort_; }
    void setCommPort(short number); // 1 and up, only while closed

    QString Settings() const { return settings_; }
    void setSettings(const QString& text); // applied at once when open

    short InBufferSize() const { return inBufferSize_; }
    void setInBufferSize(short size); // when full, the oldest bytes make room

    short InBufferCount() const { return static_cast<short>(buffer_.size()); }
    void setInBufferCount(short count); // 0 discards what is buffered

    short InputLen() const { return inputLen_; }
    void setInputLen(short length); // 0: Input returns everything

    short RThreshold() const { return rThreshold_; }
    void setRThreshold(short count); // 0: no receive events

    int InputMode() const { return inputMode_; }
    void setInputMode(int mode); // 0 text, 1 binary; both return the bytes as received

    // Inside OnComm: what happened (comEvReceive).
    short CommEvent() const { return commEvent_; }

    // The buffered bytes (at most InputLen when it is not 0), removed from the buffer. Text arrives as
    // single-byte system code page characters, one byte each.
    std::string Input();

signals:
    void OnComm();
    // The port was opened (a fresh start for whoever assembles frames).
    void opened();

private:
    void readAvailable();
    void raiseReceiveEvents();
    void stopNotifier();

    SerialPort port_;
    QSocketNotifier* notifier_ = nullptr; // child of this control
    short commPort_ = 1;
    QString settings_ = QStringLiteral("9600,n,8,1");
    short inBufferSize_ = 1024;
    short inputLen_ = 0;
    short rThreshold_ = 0;
    int inputMode_ = 0;
    short commEvent_ = 0;
    std::string buffer_;
    bool inEvent_ = false;
};

} // namespace zv
