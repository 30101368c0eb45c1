#pragma once

namespace zv::odbc::testing {

// A network of the calling thread's own, its loopback alone, while it lives (needs the right to make
// one: root). The sockets and threads made in it stay in it; the server is reached from it by its unix
// socket (DroppingProxy). silence() takes the loopback down: the kernel then drops every packet, so
// neither end of a connection in it hears from the other or gets its bytes acknowledged again, as over
// a pulled cable, until restore(). Destroyed on the thread that made it, which goes back to its first
// network.
class PrivateNetwork {
public:
    // Throws std::runtime_error when the thread cannot have a network of its own.
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    void silence();
    // Takes the loopback up again: new connections go through; those silenced stay ended.
    void restore();

private:
    void setLoopbackUp(bool up);
    void leave() noexcept;

    int home_ = -1;    // the thread's first network
    int control_ = -1; // a socket in this one, to set its loopback
};

} // namespace zv::odbc::testing
