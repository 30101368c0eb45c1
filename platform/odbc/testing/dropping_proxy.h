#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::odbc::testing {

// A TCP proxy on 127.0.0.1 (in the network of the thread that makes it) between the programs and the
// database server. It counts the commands the clients send (packets of the MariaDB protocol that start
// a command: sequence number 0, and a reply expected) over all its connections, and drops the
// connection of the armed command: before the server gets it, as soon as it passed on to the server, or
// after the server answered, before the answer reaches the client; or answers it with the error of a
// server shutting down (1053) and closes the connection, as a server stopped at that moment does; or
// goes silent there.
class DroppingProxy {
public:
    // ShutdownBefore: the server does not get the command, the client gets 1053. ShutdownAfter: the
    // server runs it, the client gets 1053 in place of its answer. Silent: the connection stops
    // forwarding without closing, the command not passed on (SilentPassed: passed on); neither side
    // hears from the other again, until the server ends its session. Stall: the whole proxy stalls just
    // before the command (stall()); resume() passes it on. StallPassed: the same as soon as the command
    // passed on to the server, so that its answer waits for resume().
    enum class Drop {
        Before,
        Passed,
        After,
        ShutdownBefore,
        ShutdownAfter,
        Silent,
        SilentPassed,
        Stall,
        StallPassed
    };

    explicit DroppingProxy(int serverPort);
    // The same for a server reached by its unix socket (from another network of the machine, too).
    explicit DroppingProxy(std::filesystem::path serverSocket);
    ~DroppingProxy();
    DroppingProxy(const DroppingProxy&) = delete;
    DroppingProxy& operator=(const DroppingProxy&) = delete;

    int port() const { return port_; }
    // Counts anew from 1; the command numbered `command` is dropped.
    void arm(int command, Drop when);
    // The next statement sent as text or to be prepared that starts with `statement` (any letter case,
    // e.g. "commit") is dropped; `beforeIt` runs in the proxy's thread just before it would go on to the
    // server.
    void armAt(std::string statement, Drop when, std::function<void()> beforeIt = {});
    // The command numbered `command` after the next statement that starts with `statement` (that one
    // goes through) is dropped.
    void armAfter(std::string statement, int command, Drop when);
    void disarm();
    // Besides what is armed: every COMMIT is dropped with the chance `share` (0 to 1), half of them as
    // soon as it passed on to the server, half after the server answered.
    void dropCommitsAtRandom(double share) { randomShare_ = share; }
    // The COMMITs dropped at random so far, as soon as passed on and after the answer.
    int randomDropsPassed() const { return randomPassed_; }
    int randomDropsAfter() const { return randomAfter_; }
    bool fired() const { return fired_; }
    // The new connections closed so far because the proxy was shut.
    int refusedConnections() const { return refused_; }
    // The new connections taken on so far.
    int acceptedConnections() const { return accepted_; }
    // While shut, a new connection is closed as soon as it comes, as when the server cannot be reached;
    // the connections already open go on.
    void shut() { shut_ = true; }
    void open() { shut_ = false; }
    // While stalled, no byte goes either way on any connection, old or new, as on a link that stopped
    // forwarding without closing; resume() lets them go on.
    void stall() {
        held_ = false;
        stalled_ = true;
    }
    void resume() { stalled_ = false; }
    // True once a client has sent a command that the stall holds (a ping, a statement).
    bool holdsClientBytes() const { return held_; }
    // Closes every connection open now, as on a link that dropped them.
    void cut() { ++cuts_; }
    // While set, a connection dropped or cut closes on the client's side only: its session on the server
    // stays open and idle, as after a network cut the server does not notice, until the server ends it.
    void leaveServerSessions(bool leave) { leaveServer_ = leave; }

private:
    DroppingProxy(int serverPort, std::filesystem::path serverSocket);
    int connectToServer() const;
    void acceptLoop();
    void relay(int client);
    // Reads and drops what one side sends until it closes the connection or the proxy stops.
    void holdUntilClosed(int fd);
    // Forwards the whole packets of `pending` to the server, dropping as armed; false when the connection
    // ends or goes silent (`silent`). Counts the commands passed on that the server answers (`asked`);
    // one dropped after its answer sets `droppedAnswer` to its number among them.
    bool forwardPending(std::string& pending, int server, int& asked, int& droppedAnswer, bool& shutdownError,
                        bool& silent);
    // True when the connection must be dropped at this command packet (its payload); the caller
    // forwards it first for Passed and After.
    bool dropAt(std::string_view command, Drop& when);

    int serverPort_;
    std::filesystem::path serverSocket_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    int counted_ = 0;
    int target_ = 0;
    std::string targetStatement_;
    std::string countAfter_; // counting starts after this statement
    std::function<void()> beforeTarget_;
    Drop when_ = Drop::Before;
    std::atomic<bool> fired_{false};
    std::atomic<bool> shut_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> leaveServer_{false};
    std::atomic<int> cuts_{0};
    std::atomic<int> refused_{0};
    std::atomic<int> accepted_{0};
    std::atomic<double> randomShare_{0};
    std::atomic<int> randomPassed_{0};
    std::atomic<int> randomAfter_{0};
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace zv::odbc::testing
