// A text file read or written whole, in the encoding found by its byte-order mark or its declaration.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace xmlref {

class CTextFile {
public:
    explicit CTextFile(int flags) : m_flags(flags) {}
    ~CTextFile() { Close(); }
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    bool Open(const char* path);
    bool ReadText(std::string& text);
    bool WriteText(const std::string& text);
    void Close();

    int Flags() const { return m_flags; }
    int UnitSize() const { return m_unitSize; }
    const std::string& Description() const { return m_description; }
    const std::string& Encoding() const { return m_encoding; }
    void SetEncoding(std::string encoding) { m_encoding = std::move(encoding); }

private:
    bool ReadRaw(std::string& buffer);
    bool WriteRaw(const char* units, std::size_t count);
    bool Fail();

    std::FILE* m_file = nullptr;
    int m_flags;
    long long m_byteLength = 0;
    long long m_bytesToRead = 0;
    int m_unitSize = 1;
    long long m_unitCount = 0;
    std::string m_description;
    std::string m_encoding; // empty: the ANSI code page
};

} // namespace xmlref
