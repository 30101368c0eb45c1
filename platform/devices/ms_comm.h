// Serial-port control (TMSComm): a numbered COM port. Bytes are read on a thread of the control's
// own, which also times the silences of the line, and buffered; OnComm is raised on the GUI thread,
// through the event loop, whenever at least RThreshold bytes wait. Failures throw DeviceError.
#pragma once

#include "devices/comm_settings.h"
#include "devices/device_error.h"
#include "serial/line_gap.h"
#include "serial/serial_port.h"

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv {

class LineReader;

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

    short InBufferCount() const { return static_cast<short>(buffered()); }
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
    // The silences of the line before bytes of the text the last Input returned (offsets in that
    // text), of one character time or more.
    const std::vector<LineGap>& InputGaps() const { return inputGaps_; }

signals:
    void OnComm();
    // The port was opened (a fresh start for whoever assembles frames).
    void opened();

private:
    void received(std::string_view bytes, double silence); // on the reader's thread
    void raiseReceiveEvents();
    std::size_t buffered() const;
    void clearBuffer();
    // Removes the first n buffered bytes, adding their gaps to `gaps` when given; the lock is held.
    std::string takeFront(std::size_t n, std::vector<LineGap>* gaps);

    SerialPort port_;
    std::unique_ptr<LineReader> reader_;
    short commPort_ = 1;
    QString settings_ = QStringLiteral("9600,n,8,1");
    short inBufferSize_ = 1024;
    short inputLen_ = 0;
    short rThreshold_ = 0;
    int inputMode_ = 0;
    short commEvent_ = 0;
    bool inEvent_ = false;
    std::vector<LineGap> inputGaps_;

    mutable std::mutex mutex_; // guards what the reader's thread shares: the buffer and its gaps
    std::string buffer_;
    std::vector<LineGap> gaps_; // offsets in buffer_
    std::size_t capacity_ = 1024;
    bool eventPosted_ = false;
};

} // namespace zv
