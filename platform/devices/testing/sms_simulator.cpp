/*
 * Runs the sms-sim program as a child process, linked to a COM<n> entry in a ComPortFolder, and
 * reads the messages it logs in a temporary directory. The constructor returns only once the
 * process has started and the link exists, so a test can connect at once. The destructor stops the
 * process.
 */
#include "devices/testing/sms_simulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace zv::testing {

SmsSimulator::SmsSimulator(int port, const QStringList& options) {
    const auto link = ports_.path() / ("COM" + std::to_string(port));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(SMS_SIM, QStringList{"--link", QString::fromStdString(link.string()), "--outbox",
                                        dir_.filePath("outbox.jsonl")} +
                                options);
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("sms-sim did not start");
    // Polls every 10 ms, up to 500 times (about five seconds), for the simulator to create the
    // link.
    for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(link))
        throw std::runtime_error("sms-sim made no port");
}

// Asks the process to end and kills it after three seconds, then waits briefly again so that it is
// reaped.
SmsSimulator::~SmsSimulator() {
    process_.terminate();
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(1000);
}

// The outbox has one JSON object per line, with number and text. A missing file means no messages
// yet, and blank lines are skipped. A line that does not parse gives an empty object, so both of
// its fields read as empty strings.
std::vector<SentMessage> SmsSimulator::outbox() const {
    std::vector<SentMessage> messages;
    QFile file(dir_.filePath("outbox.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        messages.push_back(
            {message["number"].toString().toStdString(), message["text"].toString().toStdString()});
    }
    return messages;
}

} // namespace zv::testing
