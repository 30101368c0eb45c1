/*
 * Takes the answerer claim by opening a file named after the block in the IPC socket folder and
 * locking it with flock, exclusively and without waiting. The descriptor stays open for the
 * object's life, and closing it in the destructor drops the lock.
 */
#include "taxsim/AnswererClaim.h"

#include "ipc/ipc_namespace.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace taxsim {

AnswererClaim::AnswererClaim(std::string_view blockName) {
    const auto folder = zv::ipcSocketFolder();
    if (!folder)
        throw std::runtime_error("no private folder for the exchange block's lock");
    std::string name = "answerer-";
    // Any character other than a letter or digit becomes '_', so block name a/b gives answerer-a_b
    // and the file stays inside the folder.
    for (const char c : blockName)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string path = (*folder / name).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may change it, so the message tells a held lock from
        // other failures.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error(error == EWOULDBLOCK ? "another tax software answers on the exchange block"
                                                      : "cannot lock " + path + ": " + std::strerror(error));
    }
}

AnswererClaim::~AnswererClaim() {
    ::close(fd_);
}

} // namespace taxsim
