/*
 * Allocates strings as one heap block holding a 32-bit byte count, then the UTF-16 characters and
 * a zero terminator. The pointer handed out addresses the first character, so freeing and length
 * queries step back over the count to reach it.
 */
#include "com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace zv::com {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* prefixOf(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    const std::size_t bytes = std::size_t{length} * sizeof(char16_t);
    if (bytes > 0xFFFFFFF0u)
        return nullptr;
    // For 3 characters the stored count is 6 bytes and the block is 4 + 6 + 2 = 12 bytes; the
    // extra char16_t holds the terminator written below.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    auto* characters = reinterpret_cast<char16_t*>(block + kPrefix);
    if (text)
        std::memcpy(characters, text, bytes);
    else
        std::memset(characters, 0, bytes);
    // The terminator is written even when the text is copied from a longer buffer, so the result
    // always reads as zero-terminated.
    characters[length] = u'\0';
    return characters;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(prefixOf(text));
}

std::uint32_t SysStringByteLen(BSTR text) {
    return text ? *prefixOf(text) : 0;
}

std::uint32_t SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(char16_t);
}

} // namespace zv::com
