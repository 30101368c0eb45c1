// Code pages, the converter between them (on iconv) and single-character Unicode codecs.
// The system ANSI code page of the document text is fixed at 936 (GBK), whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xmlref {

constexpr int kAnsiCodePage = 936;
constexpr int kCodePageUtf16 = 1200;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageUtf32 = 65005;

int GetCodePage(std::string_view name);
bool EncodingsDiffer(std::string_view a, std::string_view b);
// Code page number of the system ANSI code page.
inline int GetACP() {
    return kAnsiCodePage;
}

// Code page text -> UTF-16 (MultiByteToWideChar); undecodable bytes become U+FFFD (UTF-8) or "?".
std::u16string MultiByteToWide(std::string_view text, int codePage);
// UTF-16 -> code page text (WideCharToMultiByte); unmappable characters become "?" and set lost.
std::string WideToMultiByte(std::u16string_view text, int codePage, bool* lost);

// Converts between named encodings; a null target only measures. Lengths are in units of the
// encoding: bytes, UTF-16 units or UTF-32 units.
class CTextConverter {
public:
    CTextConverter(std::string to, std::string from, const void* source, int sourceLength, int capacity)
        : m_to(std::move(to)), m_from(std::move(from)), m_source(source), m_sourceLength(sourceLength),
          m_capacity(capacity) {}

    int Convert(void* target);
    bool LostChars() const { return m_lostChars; }

private:
    std::string m_to;
    std::string m_from;
    const void* m_source;
    int m_sourceLength;
    int m_capacity;
    bool m_lostChars = false;
};

std::string ConvertUtf8ToAnsi(std::string_view utf8, bool* lost = nullptr);
std::string ConvertAnsiToUtf8(std::string_view ansi);
int ConvertUtf16ToUtf8(char* target, const char16_t* source, int capacity);
int ConvertUtf8ToUtf16(char16_t* target, const char* source, int length);
bool IsValidUtf8(const char* text, int length, int* count = nullptr);

int DecodeUtf8(const char*& cursor, const char* end);
int DecodeUtf16(const char16_t*& cursor, const char16_t* end);
void EncodeUtf8(int codePoint, char* target, int& count);
void EncodeUtf16(int codePoint, char16_t* target, int& count);

// First line of the message of the last system error (errno).
std::string GetSystemErrorText();

} // namespace xmlref
