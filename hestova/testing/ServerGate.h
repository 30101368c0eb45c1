#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace hestova::testing {

// A TCP relay on 127.0.0.1 in front of a database server (or of a proxy in front of it) that can be
// shut: while shut, a new connection is closed as soon as it comes, as when the server cannot be
// reached; the connections already open go on.
class ServerGate {
public:
    explicit ServerGate(int serverPort);
    ~ServerGate();
    ServerGate(const ServerGate&) = delete;
    ServerGate& operator=(const ServerGate&) = delete;

    int port() const { return port_; }
    void shut() { shut_ = true; }
    void open() { shut_ = false; }

private:
    void acceptLoop();
    void relay(int client);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> shut_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace hestova::testing
