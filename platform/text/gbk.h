// GBK (code page 936) <-> UTF-8. Nothing is ever transliterated or dropped: text that cannot be
// converted throws EncodingError.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv {

class EncodingError : public std::runtime_error {
public:
    EncodingError(const std::string& message, std::size_t offset)
        : std::runtime_error(message), offset_(offset) {}
    // Byte offset of the first byte that could not be converted, in the input text.
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

std::string utf8ToGbk(std::string_view utf8);
std::string gbkToUtf8(std::string_view gbk);

// Number of bytes the UTF-8 text takes in GBK.
std::size_t gbkByteLength(std::string_view utf8);

} // namespace zv
