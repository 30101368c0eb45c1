// The exchange block object of one control: the named shared block, mapped while the control lives.
#pragma once

#include "ipc/shared_memory.h"

#include <string_view>

class CSharedBlock {
public:
    // 1 when the block is mapped, else 0. Creates the block zero-filled or opens the existing one;
    // an existing block smaller than the layout is refused.
    int Open(std::string_view name);
    unsigned char* GetView() const { return m_memory.data(); }
    void Close() { m_memory.close(); }

private:
    zv::SharedMemory m_memory;
};
