/*
 * Sends texts through the SMS modem: each call opens a new connection, sends to each number in
 * turn, and reports the results in message boxes. SendingSession holds the wait window and the
 * connection for the whole call and closes them on any way out, including exceptions. The number
 * list and the port come from settings text and are cleaned first.
 */
#include "SmsSending.h"

#include "SystemParameters.h"
#include "TfmWait.h"
#include "devices/sms_modem.h"
#include "forms/dialogs.h"

#include <QCoreApplication>

namespace hestova {
namespace {

constexpr int kBaudRate = 9600;

// The wait window and the modem connection of one sending, put away on every way out.
class SendingSession {
public:
    SendingSession() {
        fmWait->showProgress("正在发短消息，请稍候。。。", 0);
        // Events are processed so the wait window paints before the blocking modem calls start.
        QCoreApplication::processEvents();
    }
    // The destructor runs on return and during stack unwinding, so the wait window is always
    // closed and the modem is always released.
    ~SendingSession() {
        fmWait->setWindowTitle("请稍候。。。");
        fmWait->close();
        zv::sms::Sms_Disconnection();
    }
    SendingSession(const SendingSession&) = delete;
    SendingSession& operator=(const SendingSession&) = delete;
};

} // namespace

MobileNumbers splitMobileNumbers(const QString& text) {
    MobileNumbers result;
    for (const QString& piece : text.split(';')) {
        const QString number = piece.trimmed();
        if (number.isEmpty())
            continue;
        // The check happens only when another non-empty number arrives. For example, exactly ten
        // numbers do not set truncated, but an eleventh does and is dropped.
        if (result.numbers.size() == kMaxSmsNumbers) {
            result.truncated = true;
            break;
        }
        result.numbers.append(number);
    }
    return result;
}

int smsPort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Text with no integer, such as "" or "COM3", falls back to port 8; " 3 " gives 3.
    return ok ? port : 8;
}

int sendShortMessages(QWidget* owner, int port, const QStringList& numbers, const QString& text,
                      SmsResultBoxes boxes) {
    SendingSession session;
    // Any earlier connection is dropped first, so each sending starts with a fresh connection.
    zv::sms::Sms_Disconnection();
    // A failed connection is only reported; the loop still tries every number, and each send then
    // fails on its own.
    if (zv::sms::Sms_Connection("", port, kBaudRate) == 0)
        zv::forms::showMessage(owner, "连接失败!");
    int sent = 0;
    for (const QString& number : numbers) {
        const bool ok = zv::sms::Sms_Send(number.toStdString(), text.toStdString()) == 1;
        sent += ok ? 1 : 0;
        if (!ok)
            zv::forms::showMessage(owner, number + "发送失败!");
        else if (boxes == SmsResultBoxes::EachNumber)
            zv::forms::showMessage(owner, number + "发送成功!");
        else if (boxes == SmsResultBoxes::FailuresAndSuccesses)
            zv::forms::showMessage(owner, "发送成功!");
    }
    // The summary box appears only when every number succeeded; an empty list shows nothing.
    if (boxes == SmsResultBoxes::FailuresThenSummary && !numbers.isEmpty() && sent == numbers.size())
        zv::forms::showMessage(owner, "发送成功!");
    return sent;
}

void sendDaySummary(QWidget* owner, const QString& text, SmsResultBoxes boxes) {
    if (text.isEmpty())
        return;
    // The default "-1" means a missing key counts as switched off.
    if (fmWait->IniReadString("短信", "msgPpen", "-1") != "1") {
        zv::forms::showMessage(owner, "请先到系统设置里打开短消息发送功能！");
        return;
    }
    const int port = smsPort(fmWait->IniReadString("短信", "msgPort", "8"));
    const QStringList numbers = splitMobileNumbers(readSystemParameter(kSmsNumbers)).numbers;
    sendShortMessages(owner, port, numbers, text, boxes);
}

} // namespace hestova
