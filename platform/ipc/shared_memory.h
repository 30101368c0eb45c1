// Named shared memory of one user, with the lifetime of a Windows file mapping: the first opener
// creates it zero-filled, it lives while any process keeps it open and is removed when the last one
// closes it (or dies), so no state outlives the processes that shared it. Within one process every
// opener of a name shares one mapping.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zv {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block of that name with size bytes, or opens the existing one. A "Local\" prefix
    // is the user's own namespace (every name is per user). Refuses an existing block smaller than
    // size, or one that belongs to another user or that others may open. The block is open to its
    // owner only (mode 0600).
    bool open(std::string_view name, std::size_t size);
    // Unmaps the view; removes the block when no other process holds it.
    void close();

    unsigned char* data() const;
    std::size_t size() const;

    // The POSIX object name that name maps to.
    static std::string objectName(std::string_view name);

    // This process's mapping of one block.
    struct Mapping;

private:
    std::shared_ptr<Mapping> mapping_;
};

} // namespace zv
