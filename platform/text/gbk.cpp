/*
 * Converts between UTF-8 and CP936 text through iconv, with one converter per direction and
 * thread. convert grows its output buffer until the whole input is converted. It throws
 * EncodingError on invalid, incomplete or substituted characters, giving the byte offset and up to
 * four of the bytes found there.
 */
#include "text/gbk.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace zv {
namespace {

class Converter {
public:
    // iconv_open takes the target first; a pair iconv does not know throws std::runtime_error.
    Converter(const char* from, const char* to) : from_(from), to_(to), cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string convert(std::string_view input) {
        // Resets the shift state left by a previous call, which may have stopped on an error.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Starts at twice the input plus 8 bytes; on E2BIG the buffer doubles and the loop resumes
        // from the in, inLeft and done reached so far. Empty input skips the loop and returns an
        // empty string.
        std::string output(input.size() * 2 + 8, '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::size_t done = 0;
        while (inLeft > 0) {
            char* out = output.data() + done;
            std::size_t outLeft = output.size() - done;
            const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            done = output.size() - outLeft;
            if (result == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    output.resize(output.size() * 2);
                    continue;
                }
                // EINVAL means the input ends inside a character; other errors are reported as
                // invalid or unmappable. The offset is where conversion stopped.
                fail(input, input.size() - inLeft, errno == EINVAL);
            }
            if (result != 0) // irreversible conversions: something was substituted
                fail(input, input.size() - inLeft, false);
        }
        output.resize(done);
        return output;
    }

private:
    [[noreturn]] void fail(std::string_view input, std::size_t offset, bool truncated) const {
        std::string bytes;
        // Example: bytes 41 42 as the last two give " 41 42". hex holds 4 chars: a space, two
        // digits and the terminator.
        for (std::size_t i = offset; i < input.size() && i < offset + 4; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(input[i]));
            bytes += hex;
        }
        throw EncodingError(std::string(from_) + " text cannot be converted to " + to_ + ": " +
                                (truncated ? "incomplete character" : "invalid or unmappable character") +
                                " at byte " + std::to_string(offset) + " (bytes" + bytes + ")",
                            offset);
    }

    const char* from_;
    const char* to_;
    iconv_t cd_;
};

} // namespace

std::string utf8ToGbk(std::string_view utf8) {
    // thread_local gives each thread its own iconv descriptor and shift state, and the descriptor
    // is closed when the thread ends.
    thread_local Converter converter("UTF-8", "CP936");
    return converter.convert(utf8);
}

std::string gbkToUtf8(std::string_view gbk) {
    thread_local Converter converter("CP936", "UTF-8");
    return converter.convert(gbk);
}

std::size_t gbkByteLength(std::string_view utf8) {
    // Converts the whole text, so it throws on the same input that utf8ToGbk rejects.
    return utf8ToGbk(utf8).size();
}

} // namespace zv
