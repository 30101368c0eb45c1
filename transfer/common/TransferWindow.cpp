/*
 * Provides the base window shared by the transfer programs: a progress bar above a message list, a
 * timer, and the configuration and log in one folder. runExclusive runs one transfer at a time
 * under the busy flag and turns errors into boxes or outage messages. Connection watching works in
 * steps: watchConnection registers a connection, connectionsOpened records each one's open count,
 * and tellReopenings, called from stepProgress and at the end of a run, reports any count that has
 * changed since. tellOutage shows its box once per outage until connectionsOpened resets it.
 */
#include "TransferWindow.h"

#include "forms/dialogs.h"
#include "transfer_error.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace transfer {

namespace {

// Runs every 30 seconds until FormShow applies the configured period.
constexpr int initialTimerPeriod = 30000;
constexpr int millisecondsPerMinute = 60000;
constexpr qint64 repaintInterval = 100;

QFont songFont(int pixels) {
    QFont font;
    font.setFamilies({"宋体", "SimSun", "WenQuanYi Zen Hei"});
    font.setPixelSize(pixels);
    return font;
}

// The clock starts on the first call. Only differences between readings are used.
qint64 monotonicMilliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

std::filesystem::path executableFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

TransferWindow::TransferWindow(const QString& caption, QSize size, std::filesystem::path folder,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      config_(folder), log_(folder) {
    setWindowTitle(caption);
    setFixedSize(size);
    setFont(songFont(16));

    pgb = new QProgressBar(this);
    pgb->setObjectName("pgb");
    pgb->setTextVisible(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(songFont(14));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The list keeps at most 20000 lines and drops the oldest ones first.
    Memo1->setMaximumBlockCount(20000);

    layout_ = new QVBoxLayout(this);
    layout_->addWidget(pgb);
    layout_->addWidget(Memo1, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->start(initialTimerPeriod);

    // Centred on the primary screen when there is one; otherwise left where Qt placed it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TransferWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    zv::forms::guard(this, [this] { FormShow(); });
}

void TransferWindow::FormShow() {
    busy = 0;
    const auto minutes = config_.timerMinutes();
    // No value means the text is not an integer. The box is shown and the timer keeps its current
    // period.
    if (!minutes) {
        zv::forms::showErrorBox(
            this, QString("“%1”不是有效的整数。").arg(QString::fromStdString(config_.timerText())));
        return;
    }
    // 0 minutes stops the timer. 5 minutes gives a period of 300000 ms.
    if (*minutes == 0)
        Timer1->stop();
    else
        Timer1->start(*minutes * millisecondsPerMinute);
}

QString TransferWindow::timedLine(const QString& text) {
    const QString time = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    // Text starting with a blank, such as " 入库 ", gets no extra blank after the time.
    return text.startsWith(' ') ? time + text : time + ' ' + text;
}

void TransferWindow::addMessage(const QString& line, bool logged) {
    Memo1->appendPlainText(line);
    if (logged)
        log_.AppendLog(line.toStdString());
}

bool TransferWindow::runExclusive(const std::function<void()>& run) {
    // A second run while one is under way returns false without running.
    if (busy == 1)
        return false;
    busy = 1;
    // Reopening reports are off until connectionsOpened, so opening connections at the start of a
    // run is not reported as reopening.
    watching_ = false;
    try {
        run();
        tellReopenings();
    } catch (const std::exception& error) {
        // Reopenings are also told when the run fails, before the error box.
        tellReopenings();
        busy = 0;
        const QString text = QString::fromStdString(userMessage(error, lostText()));
        // A lost connection goes through tellOutage, so repeated failures in one outage show only
        // one box.
        if (connectionLost(error))
            tellOutage(text, Box::Error);
        else
            zv::forms::showErrorBox(this, text);
    }
    busy = 0;
    return true;
}

std::string TransferWindow::lostText() const {
    // Lists the watched connections whose session was lost, joined with 和. When none is marked, it
    // names the database generally.
    QStringList lost;
    for (const Watched& watched : watched_)
        if (watched.connection->sessionLost())
            lost << watched.name;
    const QString names = lost.isEmpty() ? QString("数据库") : lost.join("和");
    return ("与" + names + "的连接已断开或超过" + QString::number(config_.statementTimeoutSeconds()) +
            "秒没有应答")
        .toStdString();
}

void TransferWindow::tellStopped(const QString& what, const std::exception& error, const QString& counts,
                                 bool logged) {
    // When the error is itself a failure to write the log, the stopped line is only shown, not
    // logged.
    const bool logWritable = dynamic_cast<const LogWriteError*>(&error) == nullptr;
    addMessage(
        timedLine(what + "中止：" + QString::fromStdString(stopReason(error, lostText())) + "。" + counts),
        logged && logWritable);
}

void TransferWindow::tellOutage(const QString& text, Box box) {
    // After the first box of an outage, further outages are only added to the list and log.
    if (outageTold_) {
        addMessage(timedLine(text), true);
        return;
    }
    outageTold_ = true;
    if (box == Box::Error)
        zv::forms::showErrorBox(this, text);
    else
        zv::forms::showMessage(this, text);
}

void TransferWindow::connectionsOpened() {
    for (Watched& watched : watched_) {
        // Ends the sessions left by earlier drops only on open connections, then records the open
        // count as the new baseline.
        if (watched.connection->isOpen())
            endLostSessions(*watched.connection);
        watched.openings = watched.connection->timesOpened();
    }
    outageTold_ = false;
    watching_ = true;
}

void TransferWindow::watchConnection(zv::odbc::Connection& connection, const QString& name) {
    watched_.push_back({&connection, name, connection.timesOpened()});
}

void TransferWindow::openSession(zv::odbc::Connection& connection, const std::string& dataSource,
                                 const std::string& user, const std::string& password) {
    connection.open(config_.connectionString(dataSource, user, password));
}

void TransferWindow::endLostSessions(zv::odbc::Connection& connection) {
    connection.endLostSessions(std::chrono::seconds(config_.statementTimeoutSeconds()));
}

std::vector<zv::odbc::Connection*> TransferWindow::tellReopenings() {
    std::vector<zv::odbc::Connection*> reopened;
    if (!watching_)
        return reopened;
    for (Watched& watched : watched_) {
        const std::uint64_t now = watched.connection->timesOpened();
        // An unchanged open count means no reopening since the last look.
        if (now == watched.openings)
            continue;
        watched.openings = now;
        addMessage(timedLine("与" + watched.name + "的连接曾中断，已重新连接。"), true);
        reopened.push_back(watched.connection);
    }
    return reopened;
}

void TransferWindow::startProgress(int maximum) {
    // An empty bar when there is nothing to do (a maximum of 0 would show a busy bar).
    pgb->setMaximum(std::max(maximum, 1));
    pgb->setValue(0);
}

void TransferWindow::stepProgress(int steps) {
    // The bar moves by the given rows. Reopened connections then have their lost sessions ended.
    pgb->setValue(pgb->value() + steps);
    for (zv::odbc::Connection* connection : tellReopenings())
        endLostSessions(*connection);
    // Keep the window painted during a long run; clicks wait until it ends.
    const qint64 now = monotonicMilliseconds();
    // Events are processed at most every 100 ms, so the window stays painted without slowing the
    // run.
    if (now - lastRepaint_ >= repaintInterval) {
        lastRepaint_ = now;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace transfer
