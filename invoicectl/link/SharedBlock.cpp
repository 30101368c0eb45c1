/*
 * Maps the named block at the full kBlockSize, returning 1 on success.
 */
#include "link/SharedBlock.h"

#include "link/BlockLayout.h"

int CSharedBlock::Open(std::string_view name) {
    return m_memory.open(name, invoice::kBlockSize) ? 1 : 0;
}
