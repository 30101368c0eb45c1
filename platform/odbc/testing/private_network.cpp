/*
 * Gives the calling thread a network namespace of its own, with only a loopback, and takes that
 * loopback up or down. The constructor keeps a handle on the thread's current namespace, unshares
 * into a new one, opens a datagram socket there to carry the interface ioctls, and raises the
 * loopback. leave() closes that socket and switches the thread back through the saved handle, so
 * it has to run on the thread that made the object. silence() and restore() only flip the
 * loopback's up flag.
 */
#include "odbc/testing/private_network.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::odbc::testing {

namespace {

std::runtime_error failure(const char* what) {
    return std::runtime_error(std::string("no network of its own: ") + what + ": " + std::strerror(errno));
}

} // namespace

PrivateNetwork::PrivateNetwork() {
    // Opened before unshare: afterwards this path would name the new namespace and the way back
    // would be lost.
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0)
        throw failure("the thread's network");
    try {
        if (::unshare(CLONE_NEWNET) != 0)
            throw failure("unshare");
        control_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (control_ < 0)
            throw failure("socket");
        setLoopbackUp(true);
    } catch (...) {
        // Also runs when unshare itself failed: control_ is then still -1 and is not closed, and
        // setns returns the thread to where it already is.
        leave();
        throw;
    }
}

PrivateNetwork::~PrivateNetwork() {
    leave();
}

void PrivateNetwork::leave() noexcept {
    if (control_ >= 0)
        ::close(control_);
    ::setns(home_, CLONE_NEWNET);
    ::close(home_);
}

void PrivateNetwork::silence() {
    setLoopbackUp(false);
}

void PrivateNetwork::restore() {
    setLoopbackUp(true);
}

void PrivateNetwork::setLoopbackUp(bool up) {
    // Zeroed so that the name copied with at most IFNAMSIZ - 1 bytes stays terminated.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that only IFF_UP changes and the interface's other flags are
    // kept.
    if (::ioctl(control_, SIOCGIFFLAGS, &request) != 0)
        throw failure("the loopback's flags");
    if (up)
        request.ifr_flags |= IFF_UP;
    else
        request.ifr_flags &= ~IFF_UP;
    if (::ioctl(control_, SIOCSIFFLAGS, &request) != 0)
        throw failure("setting the loopback");
}

} // namespace zv::odbc::testing
