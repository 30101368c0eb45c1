#pragma once

#include "odbc/connection.h"
#include "transfer_config.h"
#include "transfer_log.h"

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QVBoxLayout;

namespace transfer {

// What the two transfer windows share: the progress bar, the message list, the timer, the busy
// flag, config.ini and log.txt in the program's folder (its executable's folder, or the one given).
class TransferWindow : public QWidget {
    Q_OBJECT

public:
    TransferWindow(const QString& caption, QSize size, std::filesystem::path folder, QWidget* parent);

    QProgressBar* pgb;
    QPlainTextEdit* Memo1;
    QTimer* Timer1;
    int busy = 0; // 1 while a run is under way

    const TransferConfig& config() const { return config_; }
    const TransferLog& log() const { return log_; }

    // Shows the line in the list; a logged line also goes to log.txt.
    void addMessage(const QString& line, bool logged);
    // A line of the list and log.txt: "yyyy-mm-dd hh:mm:ss" of now, a blank and the text (a caption such
    // as " 入库 " brings its own blank).
    static QString timedLine(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    // On every show: the timer period from [Server] time, the busy flag 0.
    virtual void FormShow();

    // The layout below the list, for the window's own controls.
    QVBoxLayout* mainLayout() const { return layout_; }

    // Runs one transfer unless one is running (then returns false at once). The busy flag is 1 for
    // the run and 0 again however it ends; an error ends the run with the standard error box (a lost
    // database connection as tellOutage says).
    bool runExclusive(const std::function<void()>& run);

    // A run of `what` ("本次上传") stopped at the error: the line "<what>中止：<why>。<counts>" in the list,
    // and in log.txt when `logged` (unless log.txt cannot be written).
    void tellStopped(const QString& what, const std::exception& error, const QString& counts, bool logged);

    // A database connection that could not be opened or was lost: the box the first time in an outage,
    // afterwards only a line in the list and log.txt, until connectionsOpened().
    enum class Box { Message, Error };
    void tellOutage(const QString& text, Box box);
    // The run's connections are open: ends what the server keeps of the sessions they lost before; the
    // next failure begins a new outage, and each watched connection opened again after a drop from now
    // on is told in the list and log.txt (and the session it lost ended).
    void connectionsOpened();
    // A connection of the runs, named as the message about its opening again names it.
    void watchConnection(zv::odbc::Connection& connection, const QString& name);
    // Opens a watched connection with the time-outs of config.ini. Throws what the opening threw.
    void openSession(zv::odbc::Connection& connection, const std::string& dataSource, const std::string& user,
                     const std::string& password);

    void startProgress(int maximum);
    // Moves the bar on by `steps` rows done; keeps the window painted.
    void stepProgress(int steps = 1);

private:
    TransferConfig config_;
    TransferLog log_;
    QVBoxLayout* layout_;
    qint64 lastRepaint_ = 0;
    bool outageTold_ = false;

    struct Watched {
        zv::odbc::Connection* connection;
        QString name;
        std::uint64_t openings;
    };
    std::vector<Watched> watched_;
    bool watching_ = false; // the run's connections are open
    // What a lost connection lost: "与<the watched connections lost>的连接已断开或超过<time-out>秒没有应答".
    std::string lostText() const;
    // Ends the sessions the server keeps of those the connection lost, waiting at most the time-out.
    void endLostSessions(zv::odbc::Connection& connection);
    // Tells each watched connection that was opened again since it was last looked at; returns them.
    std::vector<zv::odbc::Connection*> tellReopenings();
};

// The folder of the running executable.
std::filesystem::path executableFolder();

// A transfer program's block: the application, its one window, the message loop until it closes.
template <typename Window>
int runProgram(int argc, char* argv[]);

template <typename Window>
int runProgram(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Captions stay as they are; message boxes are captioned with this name.
    application.setApplicationName("Zenvaro粮食");
    Window window;
    window.show();
    return application.exec();
}

} // namespace transfer
