#pragma once

// The modem simulator sms-sim as a test's GSM modem: a process on a pseudo-terminal that the code
// under test finds as COM<n>, with an outbox file of the messages it took.

#include "serial/testing/pseudo_terminal.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <vector>

namespace zv::testing {

struct SentMessage {
    std::string number;
    std::string text;
    bool operator==(const SentMessage&) const = default;
};

class SmsSimulator {
public:
    // Starts sms-sim as COM<port> with further options (--fail NUMBER, --silent).
    explicit SmsSimulator(int port, const QStringList& options = {});
    ~SmsSimulator();
    SmsSimulator(const SmsSimulator&) = delete;
    SmsSimulator& operator=(const SmsSimulator&) = delete;

    // The messages in the outbox so far, in the order they arrived.
    std::vector<SentMessage> outbox() const;

private:
    ComPortFolder ports_;
    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace zv::testing
