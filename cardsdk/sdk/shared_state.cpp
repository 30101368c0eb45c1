#include "sdk/shared_state.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrivo {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::string InstanceName() {
    std::string name = "cadrivo-" + std::to_string(getuid());
    if (const char* instance = std::getenv("CADRIVO_INSTANCE"); instance != nullptr && *instance != '\0') {
        name += std::string("-") + instance;
    }
    return name;
}

SharedCounts* MapShared() {
    const std::string name = "/" + InstanceName();
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd >= 0) {
        struct stat info {};
        // A block owned by someone else is not trusted.
        if (fstat(fd, &info) == 0 && info.st_uid == getuid() && ftruncate(fd, sizeof(SharedCounts)) == 0) {
            void* memory = mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (memory != MAP_FAILED) {
                return static_cast<SharedCounts*>(memory); // zero-filled when new
            }
        } else {
            close(fd);
        }
    }
    static SharedCounts local{};
    return &local;
}

std::string LockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    return dir + "/" + InstanceName() + ".lock";
}

struct CardLock {
    std::mutex mutex;
    int fd = -1;
    pid_t owner = 0;
};

CardLock& Lock() {
    static CardLock lock;
    return lock;
}

} // namespace

SharedCounts& Shared() {
    static SharedCounts* counts = MapShared();
    return *counts;
}

bool AcquireCard() {
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    if (l.fd >= 0 && l.owner == getpid()) {
        return false;
    }
    // A fresh open file description: a lock inherited over fork() does not count as ours.
    const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    l.fd = fd;
    l.owner = getpid();
    return true;
}

void ReleaseCard() {
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    if (l.fd >= 0 && l.owner == getpid()) {
        flock(l.fd, LOCK_UN);
        close(l.fd);
        l.fd = -1;
        l.owner = 0;
    }
}

bool CardHeldHere() {
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    return l.fd >= 0 && l.owner == getpid();
}

} // namespace cadrivo
