#include "sdk/shared_state.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrivo {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

bool SameObject(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The name still leads to the block the descriptor holds (a last user leaving may have removed it).
bool StillNamed(int fd, const std::string& name) {
    const int again = shm_open(name.c_str(), O_RDONLY, 0);
    if (again < 0) {
        return false;
    }
    const bool same = SameObject(fd, again);
    close(again);
    return same;
}

// A descriptor of a new open file description of the block `fd` holds, or -1. Through the process's
// own descriptor, so that it works after the name was removed; by the name where /proc is missing.
int Reopen(int fd, const std::string& name) {
    int again = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    if (again < 0) {
        again = shm_open(name.c_str(), O_RDWR, 0);
    }
    if (again >= 0 && !SameObject(again, fd)) {
        close(again);
        return -1;
    }
    return again;
}

// This process's hold on the block: a descriptor carrying a shared flock, and the mapping.
class Block {
public:
    Block() : name_(SharedBlockName()) {
        for (int attempt = 0; attempt < 10 && counts_ == nullptr; ++attempt) {
            if (!Join()) {
                break;
            }
        }
        if (counts_ == nullptr) {
            static SharedCounts local{};
            counts_ = &local;
        }
    }

    SharedCounts* Counts() const { return counts_; }

    bool IsShared() const { return fd_ >= 0; }
    // A descriptor of a new open file description of the block, or -1.
    int Reopen() const { return cadrivo::Reopen(fd_, name_); }

    // The last user to leave removes the block. Only the process that joined leaves: a forked child
    // shares its parent's open file description and so its lock. The mapping stays for late readers.
    void Leave() {
        if (fd_ < 0 || user_ != getpid()) {
            return;
        }
        // Turning the lock exclusive fails (and drops it) while another process holds the block.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd_, name_)) {
            shm_unlink(name_.c_str());
        }
        close(fd_);
        fd_ = -1;
    }

private:
    // One attempt; false when the block cannot be used at all, true when mapped or worth another try
    // (the name was removed meanwhile).
    bool Join() {
        const int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0) {
            return false;
        }
        struct stat info {};
        // A block owned by someone else is not trusted.
        bool usable = fstat(fd, &info) == 0 && info.st_uid == getuid();
        // Without another process holding it, it starts afresh; else this waits while a first one clears it.
        const bool first = usable && flock(fd, LOCK_EX | LOCK_NB) == 0;
        usable = usable && (first || flock(fd, LOCK_SH) == 0);
        const bool named = usable && StillNamed(fd, name_);
        // Never shrunk: a process leaving may still read its mapping.
        if (named && fstat(fd, &info) == 0 &&
            (info.st_size >= static_cast<off_t>(sizeof(SharedCounts)) ||
             ftruncate(fd, sizeof(SharedCounts)) == 0)) {
            // Mapped through a description of its own: the lock's must end with the descriptor, not
            // with the address space, which the kernel may release well after the process died.
            const int mapped = cadrivo::Reopen(fd, name_);
            void* memory = mapped < 0 ? MAP_FAILED
                                      : mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE,
                                             MAP_SHARED, mapped, 0);
            if (mapped >= 0) {
                close(mapped);
            }
            if (memory != MAP_FAILED) {
                counts_ = static_cast<SharedCounts*>(memory);
                if (first) {
                    for (auto* field : {&counts_->dspCount, &counts_->totalChannels, &counts_->cardCount,
                                        &counts_->initialised, &counts_->started}) {
                        field->store(0);
                    }
                    flock(fd, LOCK_SH);
                }
                fd_ = fd;
                user_ = getpid();
                return true;
            }
        }
        close(fd);
        return usable && !named;
    }

    std::string name_;
    SharedCounts* counts_ = nullptr;
    int fd_ = -1;
    pid_t user_ = 0;
};

Block& TheBlock() {
    // Never destroyed: threads ending during exit may still read the counts.
    static Block* const block = new Block;
    static const struct Leaving {
        ~Leaving() { block->Leave(); }
    } leaving;
    return *block;
}

struct CardLock {
    std::mutex mutex;
    int fd = -1; // -1 also while held without a shared block
    pid_t owner = 0;
};

CardLock& Lock() {
    static CardLock lock;
    return lock;
}

// The card lock's byte range of the block.
struct flock CardRange(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

} // namespace

std::string SharedBlockName() {
    std::string name = "/cadrivo-" + std::to_string(getuid());
    if (const char* instance = std::getenv("CADRIVO_INSTANCE"); instance != nullptr && *instance != '\0') {
        name += std::string("-") + instance;
    }
    return name;
}

SharedCounts& Shared() {
    return *TheBlock().Counts();
}

bool AcquireCard() {
    const Block& block = TheBlock();
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    if (l.owner == getpid()) {
        return false;
    }
    int fd = -1;
    if (block.IsShared()) {
        // A new open file description: a lock inherited over fork() does not count as ours.
        fd = block.Reopen();
        struct flock range = CardRange(F_WRLCK);
        if (fd < 0 || fcntl(fd, F_OFD_SETLK, &range) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
    }
    l.fd = fd;
    l.owner = getpid();
    return true;
}

void ReleaseCard() {
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    if (l.owner != getpid()) {
        return;
    }
    if (l.fd >= 0) {
        // Explicitly: a forked child may still hold a descriptor of the same description.
        struct flock range = CardRange(F_UNLCK);
        fcntl(l.fd, F_OFD_SETLK, &range);
        close(l.fd);
    }
    l.fd = -1;
    l.owner = 0;
}

bool CardHeldHere() {
    auto& l = Lock();
    std::lock_guard guard(l.mutex);
    return l.owner == getpid();
}

} // namespace cadrivo
