// Short messages through the SMS modem: the number lists and the one sending sequence of the
// settings window's test and the day reports.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace hestova {

// At most this many numbers of a list receive a message.
constexpr int kMaxSmsNumbers = 10;

struct MobileNumbers {
    QStringList numbers;    // the first kMaxSmsNumbers
    bool truncated = false; // the list held more
};

// The numbers of a ";"-separated list, each trimmed; empty pieces are skipped.
MobileNumbers splitMobileNumbers(const QString& text);

// The modem port of a text: its integer, 8 when it holds none.
int smsPort(const QString& text);

// How the results of the numbers are reported.
enum class SmsResultBoxes {
    EachNumber,          // "<number>发送成功!" or "<number>发送失败!" for every number
    FailuresThenSummary, // "<number>发送失败!" for each failure; one "发送成功!" when every number was sent
    FailuresAndSuccesses, // "<number>发送失败!" for each failure, "发送成功!" for each number sent
};

// The sending sequence: the wait window, a fresh modem connection on COM<port> at 9600 baud
// ("连接失败!" when it fails; the sends are still tried), the text to each number in order with
// its result boxes, and on every way out the wait window closed and the connection dropped.
// Returns how many numbers the text reached.
int sendShortMessages(QWidget* owner, int port, const QStringList& numbers, const QString& text,
                      SmsResultBoxes boxes);

// The day reports' sending: nothing but "请先到系统设置里打开短消息发送功能！" unless ini [短信]
// msgPpen is "1"; otherwise the text to the numbers of system parameter 4001 on the port of ini
// [短信] msgPort. An empty text sends nothing.
void sendDaySummary(QWidget* owner, const QString& text, SmsResultBoxes boxes);

} // namespace hestova
