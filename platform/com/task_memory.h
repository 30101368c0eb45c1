// The task allocator: memory one side of an interface allocates and the other frees.
#pragma once

#include <cstddef>

namespace zv::com {

void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* memory, std::size_t size);
// Null is allowed.
void CoTaskMemFree(void* memory);

} // namespace zv::com
