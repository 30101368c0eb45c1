#include "ipc/shared_memory.h"

#include "ipc/ipc_namespace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Every process that has the block open holds a shared lock on it. The closing process that can
// turn its lock into an exclusive one is the last user and removes the name; an opener that gets an
// exclusive lock is the only user and starts the block afresh; an opener that finds the name gone
// or replaced after taking its lock starts again.
namespace zv {
namespace {

bool sameObject(const std::string& object, int fd) {
    struct stat opened{};
    struct stat named{};
    const int byName = ::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (byName < 0)
        return false;
    const bool same = ::fstat(fd, &opened) == 0 && ::fstat(byName, &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    ::close(byName);
    return same;
}

bool lockShared(int fd) {
    int result;
    do
        result = ::flock(fd, LOCK_SH);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

std::string SharedMemory::objectName(std::string_view name) {
    constexpr std::string_view local = "Local\\";
    if (name.starts_with(local))
        name.remove_prefix(local.size());
    std::string object = "/zv." + std::to_string(::geteuid()) + "." + ipcNamespace() + ".";
    for (const char c : name)
        object += c == '/' ? '_' : c;
    return object;
}

bool SharedMemory::open(std::string_view name, std::size_t size) {
    close();
    const std::string object = objectName(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attach(object, size))
            return true;
        if (fd_ == -2) // refused: not a race
            break;
    }
    fd_ = -1;
    return false;
}

bool SharedMemory::attach(const std::string& object, std::size_t size) {
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd_ = -2;
        return false;
    }
    auto refuse = [&](bool race) {
        ::close(fd);
        fd_ = race ? -1 : -2;
        return false;
    };
    struct stat status{};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return refuse(false);
    // Without another holder the block is new or left behind by processes that died: start it afresh.
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!alone && !lockShared(fd))
        return refuse(false);
    if (!sameObject(object, fd))
        return refuse(true); // removed by its last user meanwhile
    if (alone && (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 || !lockShared(fd)))
        return refuse(false);
    if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) < size)
        return refuse(false);
    const auto length = static_cast<std::size_t>(status.st_size);
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return refuse(false);
    object_ = object;
    fd_ = fd;
    view_ = static_cast<unsigned char*>(view);
    size_ = length;
    return true;
}

void SharedMemory::close() {
    if (view_)
        ::munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && sameObject(object_, fd_))
            ::shm_unlink(object_.c_str());
        ::close(fd_);
    }
    fd_ = -1;
    object_.clear();
}

} // namespace zv
