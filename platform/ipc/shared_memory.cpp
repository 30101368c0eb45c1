#include "ipc/shared_memory.h"

#include "ipc/ipc_namespace.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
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
    struct stat opened {};
    struct stat named {};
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

enum class Attach { Mapped, Raced, Refused };

} // namespace

struct SharedMemory::Mapping {
    std::string object;
    int fd = -1;
    unsigned char* view = nullptr;
    std::size_t size = 0;

    Attach attach(std::size_t wanted);
    ~Mapping() {
        if (view)
            ::munmap(view, size);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameObject(object, fd))
                ::shm_unlink(object.c_str());
            ::close(fd);
        }
    }
};

namespace {

// The mappings open in this process, by object name.
std::mutex openMutex;
std::map<std::string, std::weak_ptr<SharedMemory::Mapping>>& openMappings() {
    static std::map<std::string, std::weak_ptr<SharedMemory::Mapping>> mappings;
    return mappings;
}

} // namespace

Attach SharedMemory::Mapping::attach(std::size_t wanted) {
    const int opened = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0)
        return Attach::Refused;
    auto refuse = [&](Attach why) {
        ::close(opened);
        return why;
    };
    struct stat status {};
    if (::fstat(opened, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return refuse(Attach::Refused);
    // Without another holder the block is new or left behind by processes that died: start it afresh.
    const bool alone = ::flock(opened, LOCK_EX | LOCK_NB) == 0;
    if (!alone && !lockShared(opened))
        return refuse(Attach::Refused);
    if (!sameObject(object, opened))
        return refuse(Attach::Raced); // removed by its last user meanwhile
    if (alone && (::ftruncate(opened, 0) != 0 || ::ftruncate(opened, static_cast<off_t>(wanted)) != 0 ||
                  !lockShared(opened)))
        return refuse(Attach::Refused);
    if (::fstat(opened, &status) != 0 || static_cast<std::size_t>(status.st_size) < wanted)
        return refuse(Attach::Refused);
    const auto length = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, opened, 0);
    if (mapped == MAP_FAILED)
        return refuse(Attach::Refused);
    fd = opened;
    view = static_cast<unsigned char*>(mapped);
    size = length;
    return Attach::Mapped;
}

std::string SharedMemory::objectName(std::string_view name) {
    constexpr std::string_view local = "Local\\";
    if (name.starts_with(local))
        name.remove_prefix(local.size());
    std::string object = "/zv." + std::to_string(::geteuid()) + "." + ipcNamespace() + ".";
    for (const char c : name)
        object += c == '/' ? '_' : c;
    return object;
}

SharedMemory::~SharedMemory() {
    close();
}

unsigned char* SharedMemory::data() const {
    return mapping_ ? mapping_->view : nullptr;
}

std::size_t SharedMemory::size() const {
    return mapping_ ? mapping_->size : 0;
}

bool SharedMemory::open(std::string_view name, std::size_t size) {
    close();
    const std::string object = objectName(name);
    const std::lock_guard lock(openMutex);
    if (auto shared = openMappings()[object].lock()) {
        if (shared->size < size)
            return false;
        mapping_ = std::move(shared);
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto mapping = std::make_shared<Mapping>();
        mapping->object = object;
        const Attach result = mapping->attach(size);
        if (result == Attach::Mapped) {
            openMappings()[object] = mapping;
            mapping_ = std::move(mapping);
            return true;
        }
        if (result == Attach::Refused)
            return false;
    }
    return false;
}

void SharedMemory::close() {
    const std::lock_guard lock(openMutex);
    mapping_.reset();
}

} // namespace zv
