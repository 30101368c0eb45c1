// GBK <-> UTF-8: what converts one way converts back unchanged, and byte lengths agree.
#include "text/gbk.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        // The bytes are read as UTF-8 here. When that succeeds, converting back must give the same
        // bytes, and gbkByteLength must predict the GBK size exactly.
        const std::string gbk = zv::utf8ToGbk(bytes);
        if (zv::gbkToUtf8(gbk) != bytes || zv::gbkByteLength(bytes) != gbk.size())
            std::abort();
    } catch (const zv::EncodingError& error) {
        // The offset may equal size, one past the last byte, but no more.
        if (error.offset() > size)
            std::abort();
    }
    try {
        // The same bytes are read as GBK, and the UTF-8 result is then checked only for its length
        // prediction, not against the input.
        const std::string utf8 = zv::gbkToUtf8(bytes);
        if (zv::gbkByteLength(utf8) != zv::utf8ToGbk(utf8).size())
            std::abort();
    } catch (const zv::EncodingError& error) {
        if (error.offset() > size)
            std::abort();
    }
    return 0;
}
