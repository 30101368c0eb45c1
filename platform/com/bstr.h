// Length-prefixed UTF-16 strings: a 32-bit byte length, the characters, a terminating zero.
// The pointer addresses the first character, so a BSTR reads as a zero-terminated UTF-16 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::com {

using BSTR = char16_t*;

// Null for a null text; otherwise a copy of length characters (text may be null: zeros).
BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);
// Characters and bytes of the text (a null BSTR is the empty text).
std::uint32_t SysStringLen(BSTR text);
std::uint32_t SysStringByteLen(BSTR text);

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text) : text_(SysAllocStringLen(text.data(), size(text))) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(Bstr&& other) noexcept : text_(other.release()) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return text_; }
    // For an out argument: frees the text held and hands out the slot.
    BSTR* out() {
        reset();
        return &text_;
    }
    BSTR release() {
        BSTR text = text_;
        text_ = nullptr;
        return text;
    }
    void reset(BSTR text = nullptr) {
        SysFreeString(text_);
        text_ = text;
    }
    std::u16string_view view() const { return {text_ ? text_ : u"", SysStringLen(text_)}; }

private:
    static std::uint32_t size(std::u16string_view text) { return static_cast<std::uint32_t>(text.size()); }
    BSTR text_ = nullptr;
};

} // namespace zv::com
