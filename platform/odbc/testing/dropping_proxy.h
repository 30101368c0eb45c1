#pragma once

#include <atomic>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::odbc::testing {

// A TCP proxy on 127.0.0.1 between the programs and the database server. It counts the commands
// the clients send (packets of the MariaDB protocol that start a command: sequence number 0, and a
// reply expected) over all its connections, and drops the connection of the armed command: before
// the server gets it, right after passing it on, or after the server answered, before the answer
// reaches the client. It may also drop a share of all COMMITs, as a network that loses connections.
class DroppingProxy {
public:
    enum class Drop { Before, Sent, After };

    // What the proxy did since it was made.
    struct Counts {
        int commits = 0;
        int droppedSent = 0;  // COMMITs dropped right after they were passed on
        int droppedAfter = 0; // COMMITs dropped after the server answered
        int refused = 0;      // new connections closed while shut
    };

    explicit DroppingProxy(int serverPort);
    ~DroppingProxy();
    DroppingProxy(const DroppingProxy&) = delete;
    DroppingProxy& operator=(const DroppingProxy&) = delete;

    int port() const { return port_; }
    // Counts anew from 1; the command numbered `command` is dropped.
    void arm(int command, Drop when);
    void disarm();
    // From now on drops each COMMIT with the probability `rate`, half of them right after passing it
    // on, half after the server's answer; the choices follow `seed`.
    void dropCommits(double rate, unsigned seed);
    Counts counts() const;
    bool fired() const { return fired_; }
    // While shut, a new connection is closed as soon as it comes, as when the server cannot be reached;
    // the connections already open go on.
    void shut() { shut_ = true; }
    void open() { shut_ = false; }

private:
    void acceptLoop();
    void relay(int client);
    // True when the connection must be dropped at this command (the caller forwards first for After).
    bool dropAt(unsigned char command, Drop& when);
    // True when this command packet is a COMMIT chosen to be dropped.
    bool dropCommit(std::string_view packet, Drop& when);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    int counted_ = 0;
    int target_ = 0;
    Drop when_ = Drop::Before;
    double commitDropRate_ = 0;
    std::mt19937 random_;
    Counts counts_;
    std::atomic<bool> fired_{false};
    std::atomic<bool> shut_{false};
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace zv::odbc::testing
