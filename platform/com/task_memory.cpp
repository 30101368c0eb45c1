/*
 * Wraps malloc, realloc and free for task memory, raising a zero size to one byte.
 */
#include "com/task_memory.h"

#include <cstdlib>

namespace zv::com {

void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size ? size : 1);
}

void* CoTaskMemRealloc(void* memory, std::size_t size) {
    return std::realloc(memory, size ? size : 1);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}

} // namespace zv::com
