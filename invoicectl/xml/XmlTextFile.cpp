/*
 * Reads and writes whole document files as text. On opening it detects a byte order mark, or else
 * an encoding from the file's first bytes, and it converts between that encoding and the in-memory
 * text. CTextFile must be used in the order Open, then ReadText or WriteText, then Close. Open
 * sets the unit size, encoding and flags that the read or write path branches on, and each step
 * leaves its piece of a readable description in m_description. LoadTextFile and StoreTextFile wrap
 * that order, join the pieces into one description and return the updated flags, and
 * CXmlDocument's LoadFromFile and SaveToFile use them with the document's own text, flags and
 * result string.
 */
#include "xml/XmlTextFile.h"

#include "xml/XmlDocument.h"
#include "xml/XmlEncoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace xml {
namespace {

// One recognised byte order mark: its bytes and count, the encoding name it implies, and the file
// flag it sets when reading or that selects it when writing.
struct ByteOrderMark {
    const char* bytes;
    std::size_t length;
    const char* encoding;
    int flag;
};

// The first matching entry wins, and none of the three marks is a prefix of another.
constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, "UTF-8", CXmlDocument::kFileUtf8Bom},
    {"\xFF\xFE", 2, "UTF-16LE", CXmlDocument::kFileUtf16Le},
    {"\xFE\xFF", 2, "UTF-16BE", CXmlDocument::kFileUtf16Be},
};

// Either UTF-16 flag sends reading and writing through 2-byte units.
constexpr int kUtf16Flags = CXmlDocument::kFileUtf16Le | CXmlDocument::kFileUtf16Be;

// Replaces the first "%d" in piece with the decimal value, so Format("length %d ", 12) gives
// "length 12 ". Every caller here passes a piece that holds "%d".
std::string Format(const char* piece, long long value) {
    std::string text(piece);
    const std::size_t at = text.find("%d");
    return text.replace(at, 2, std::to_string(value));
}

// Swaps the two bytes of each 2-byte unit in place, which changes the byte order of UTF-16 units
// either way. A trailing odd byte stays where it is.
void SwapUnits(std::string& units) {
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        std::swap(units[i], units[i + 1]);
    }
}

// Moves the units that are not all zero bytes together at the front; returns their byte count. Runs between
// NUL units move in one piece.
std::size_t RemoveNullUnits(std::string& buffer, std::size_t unitSize) {
    char* const data = buffer.data();
    const std::size_t size = buffer.size();
    auto isNull = [&](std::size_t at) {
        return data[at] == 0 && (unitSize == 1 || data[at + 1] == 0);
    };
    std::size_t kept = 0;
    std::size_t at = 0;
    // Example with unitSize 2 and bytes 41 00 00 00 42 00: the first pass keeps 2 bytes and skips
    // the NUL unit at 2. The second pass finds no further NUL unit and moves bytes 4..5 down to 2,
    // so 4 is returned.
    while (at < size) {
        // the next NUL unit at or after at
        std::size_t null = at;
        // A zero byte counts only when its whole unit is zero. The hit is rounded down to its
        // unit's start, and if that unit holds other bytes the search resumes after it.
        for (;;) {
            const void* zero = std::memchr(data + null, 0, size - null);
            if (!zero) {
                null = size;
                break;
            }
            null = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
            null -= null % unitSize;
            if (isNull(null)) {
                break;
            }
            null += unitSize;
        }
        // No move is made while nothing has been removed yet, so a text without NUL units is never
        // copied.
        if (kept != at) {
            std::memmove(data + kept, data + at, null - at);
        }
        kept += null - at;
        at = null;
        // A whole run of NUL units is stepped over at once, so the run is dropped in one piece.
        while (at < size && isNull(at)) {
            at += unitSize;
        }
    }
    // The bytes after kept keep their old contents; the caller shrinks the buffer.
    return kept;
}

// Copies the bytes into 16-bit units of the machine's byte order, and an odd last byte is dropped.
std::u16string ToUnits(const std::string& bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

} // namespace

// Stores the system's text for the last error as the description and returns false, so callers can
// write return Fail().
bool CTextFile::Fail() {
    m_description = GetSystemErrorText();
    return false;
}

bool CTextFile::Open(const char* path) {
    m_description.clear();
    // Append takes precedence over write, and any other flags open the file for reading. Every
    // mode is binary, so no line-end translation happens.
    const char* mode = (m_flags & CXmlDocument::kFileAppend)  ? "ab"
                       : (m_flags & CXmlDocument::kFileWrite) ? "wb"
                                                              : "rb";
    m_file = path ? std::fopen(path, mode) : nullptr;
    if (!m_file) {
        return Fail();
    }
    bool mark = false;
    // For reading, the byte length comes from seeking to the end. At most the first 1024 bytes are
    // then read to look for a mark or an encoding.
    if (m_flags & CXmlDocument::kFileRead) {
        if (std::fseek(m_file, 0, SEEK_END) != 0 || (m_byteLength = std::ftell(m_file)) < 0 ||
            std::fseek(m_file, 0, SEEK_SET) != 0) {
            // Fail is called before Close, and Close only closes the stream and clears the mode
            // flags, so the error description survives.
            Fail();
            Close();
            return false;
        }
        std::string head(static_cast<std::size_t>(std::min<long long>(1024, m_byteLength)), '\0');
        if (!head.empty() && std::fread(head.data(), 1, head.size(), m_file) != head.size()) {
            Fail();
            Close();
            return false;
        }
        // Encoding flags passed in by the caller are cleared, so on reading they come only from
        // the mark that is found.
        m_flags &= ~(CXmlDocument::kFileUtf16Le | CXmlDocument::kFileUtf8Bom | CXmlDocument::kFileUtf16Be);
        m_unitSize = 1;
        std::size_t skip = 0;
        for (const ByteOrderMark& bom : kByteOrderMarks) {
            // A mark counts only when the head holds all its bytes. The mark's bytes are taken off
            // the length left to read.
            if (head.compare(0, bom.length, bom.bytes, bom.length) == 0 && head.size() >= bom.length) {
                m_flags |= bom.flag;
                m_byteLength -= static_cast<long long>(bom.length);
                m_unitSize = bom.length == 2 ? 2 : 1;
                m_encoding = bom.encoding;
                skip = bom.length;
                mark = true;
                break;
            }
        }
        // Seeks past the mark, or back to the start, because reading the head moved the file
        // position.
        std::fseek(m_file, static_cast<long>(skip), SEEK_SET);
        if (!mark) {
            // Without a mark, the encoding comes from sniffing the head. A head that starts with
            // "<" but yields no encoding is taken as UTF-8, and an encoding still empty keeps the
            // bytes unconverted.
            m_encoding = CXmlDocument::SniffEncoding(head);
            if (m_encoding.empty() && !head.empty() && head[0] == '<') {
                m_encoding = "UTF-8";
            }
        }
        m_bytesToRead = m_byteLength;
    } else if (m_flags & CXmlDocument::kFileWrite) {
        m_unitSize = 1;
        // A mark is written only when the starting position reports an empty file. The first mark
        // whose flag the caller set is chosen.
        m_byteLength = (m_flags & CXmlDocument::kFileAppend) ? std::ftell(m_file) : 0;
        for (const ByteOrderMark& bom : kByteOrderMarks) {
            if (m_byteLength != 0 || !(m_flags & bom.flag)) {
                continue;
            }
            if (std::fwrite(bom.bytes, 1, bom.length, m_file) != bom.length) {
                Fail();
                Close();
                return false;
            }
            // Only a UTF-16 mark switches to 2-byte units and sets the encoding. After a UTF-8
            // mark the encoding stays empty for StoreTextFile to fill.
            if (bom.length == 2) {
                m_unitSize = 2;
                m_encoding = bom.encoding;
            }
            mark = true;
            break;
        }
    }
    if (!m_encoding.empty()) {
        // The description starts with, for example, "UTF-16LE BOM + ".
        m_description = m_encoding + (mark ? " BOM +" : "") + " ";
    }
    return true;
}

// Reads every byte after the mark in one call. It then drops an odd trailing byte for UTF-16,
// removes NUL units and swaps big-endian units. For example, 7 bytes of UTF-16 give 3 units and 6
// kept bytes.
bool CTextFile::ReadRaw(std::string& buffer) {
    buffer.assign(static_cast<std::size_t>(m_bytesToRead), '\0');
    if (std::fread(buffer.data(), 1, buffer.size(), m_file) != buffer.size()) {
        return Fail();
    }
    m_unitCount = m_bytesToRead / m_unitSize;
    buffer.resize(static_cast<std::size_t>(m_unitCount * m_unitSize));
    m_description = Format("length %d ", m_unitCount);
    const std::size_t kept = RemoveNullUnits(buffer, static_cast<std::size_t>(m_unitSize));
    const long long nulls = static_cast<long long>((buffer.size() - kept) / m_unitSize);
    // The description is noted and the buffer shrunk only when at least one NUL unit was removed.
    if (nulls) {
        buffer.resize(kept);
        m_unitCount -= nulls;
        m_description += Format("(%d nulls removed) ", nulls);
    }
    if (m_unitSize == 2 && (m_flags & CXmlDocument::kFileUtf16Be)) {
        SwapUnits(buffer);
        m_description += "endian swap ";
    }
    return true;
}

bool CTextFile::ReadText(std::string& text) {
    m_description.clear();
    text.clear();
    // An empty file yields empty text and success, without reading.
    if (m_bytesToRead == 0) {
        m_description = "0 length ";
        return true;
    }
    std::string raw;
    if (!ReadRaw(raw)) {
        return false;
    }
    std::string pieces;
    bool lost = false;
    // UTF-16 units are converted with code page 0.
    if (m_flags & kUtf16Flags) {
        const std::u16string units = ToUnits(raw);
        text = WideToMultiByte(units, 0, &lost);
        pieces = Format("to %d bytes ", static_cast<long long>(text.size()));
    } else if (EncodingsDiffer(m_encoding, "")) {
        const int codePage = GetCodePage(m_encoding);
        text = codePage == kCodePageUtf8 ? ConvertUtf8ToAnsi(raw, &lost)
                                         : WideToMultiByte(MultiByteToWide(raw, codePage), 0, &lost);
        pieces = Format("to length %d ", static_cast<long long>(text.size()));
    } else {
        // The bytes are kept as they are. When no encoding is known at all and they validate as
        // UTF-8 with at least one counted sequence, they are converted and the encoding is
        // recorded as UTF-8.
        text = std::move(raw);
        if (m_encoding.empty()) {
            int sequences = 0;
            if (IsValidUtf8(text.data(), static_cast<int>(text.size()), &sequences) && sequences > 0) {
                m_encoding = "UTF-8";
                text = ConvertUtf8ToAnsi(text, &lost);
                pieces = Format("to length %d ", static_cast<long long>(text.size()));
            }
            // The loss note is added here and lost is cleared, so the general note below does not
            // add it a second time.
            if (lost) {
                pieces += "(chars lost in conversion!) ";
                lost = false;
            }
            // This note is added whenever no encoding was known, even when detection found nothing
            // to convert.
            pieces += "(used UTF-8 detection) ";
        }
    }
    if (lost) {
        pieces += "(chars lost in conversion!) ";
    }
    m_description += pieces;
    return true;
}

// count is in units. Big-endian UTF-16 is swapped in a copy, so the caller's buffer is left
// unchanged.
bool CTextFile::WriteRaw(const char* units, std::size_t count) {
    std::string swapped;
    if (m_unitSize == 2 && (m_flags & CXmlDocument::kFileUtf16Be)) {
        swapped.assign(units, count * 2);
        SwapUnits(swapped);
        units = swapped.data();
        m_description += "endian swap ";
    }
    const std::size_t bytes = count * m_unitSize;
    if (std::fwrite(units, 1, bytes, m_file) != bytes) {
        return Fail();
    }
    m_description += Format("length %d ", static_cast<long long>(count));
    return true;
}

bool CTextFile::WriteText(const std::string& text) {
    m_description.clear();
    if (text.empty()) {
        m_description = "0 length ";
        return true;
    }
    if (m_flags & kUtf16Flags) {
        // The unit size is set here too, because Open sets it only when it writes a mark, for
        // example not when appending to a file that is not empty.
        m_unitSize = 2;
        const std::u16string units = MultiByteToWide(text, 0);
        if (!WriteRaw(reinterpret_cast<const char*>(units.data()), units.size())) {
            return false;
        }
        m_description += Format("from byte length %d ", static_cast<long long>(text.size()));
        return true;
    }
    if (EncodingsDiffer("", m_encoding)) {
        bool lost = false;
        const int codePage = GetCodePage(m_encoding);
        // The text is first widened with code page 0 and then narrowed into the target code page.
        const std::string converted = codePage == kCodePageUtf8
                                          ? ConvertAnsiToUtf8(text)
                                          : WideToMultiByte(MultiByteToWide(text, 0), codePage, &lost);
        if (!WriteRaw(converted.data(), converted.size())) {
            return false;
        }
        m_description += Format("from length %d ", static_cast<long long>(text.size()));
        if (lost) {
            m_description += "(chars lost in conversion!) ";
        }
        return true;
    }
    return WriteRaw(text.data(), text.size());
}

// Safe to call twice. It clears only the mode flags, so the encoding flags reach the caller
// through Flags().
void CTextFile::Close() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_flags &= ~(CXmlDocument::kFileRead | CXmlDocument::kFileWrite | CXmlDocument::kFileAppend);
}

} // namespace xml

using namespace xml;

namespace {

// Only files of 1-byte units accept a forced encoding, so UTF-16 keeps the encoding of its mark.
// Nothing is noted when the forced name equals the current one.
void ApplyForcedEncoding(CTextFile& file, const char* forced, std::string& description) {
    if (forced && *forced && file.UnitSize() == 1 && file.Encoding() != forced) {
        file.SetEncoding(forced);
        description += "forced " + std::string(forced) + " ";
    }
}

} // namespace

bool CXmlDocument::LoadTextFile(const char* path, std::string& text, std::string* description, int* flags,
                                const char* forcedEncoding) {
    // The caller's flags plus the read flag steer Open. On failure said holds the error text from
    // Open.
    CTextFile file((flags ? *flags : 0) | kFileRead);
    bool ok = file.Open(path);
    text.clear();
    std::string said = file.Description();
    if (ok) {
        ApplyForcedEncoding(file, forcedEncoding, said);
        ok = file.ReadText(text);
        file.Close();
        // An empty said means Open found no encoding and none was forced, so the encoding ReadText
        // may have detected, or "ANSI", is named instead.
        if (said.empty()) {
            said = file.Encoding().empty() ? "ANSI " : file.Encoding() + " ";
        }
        said += file.Description();
        if (flags) {
            *flags = file.Flags();
        }
    }
    if (description) {
        *description = said;
    }
    return ok;
}

bool CXmlDocument::StoreTextFile(const char* path, const std::string& text, std::string* description,
                                 int* flags, const char* forcedEncoding) {
    CTextFile file((flags ? *flags : 0) | kFileWrite);
    bool ok = file.Open(path);
    std::string said = file.Description();
    if (ok) {
        // When neither the flags nor a mark gave an encoding, it is sniffed from the text itself,
        // and a leading "<" means UTF-8.
        if (file.Encoding().empty() && !text.empty()) {
            std::string encoding = SniffEncoding(text);
            if (encoding.empty() && text[0] == '<') {
                encoding = "UTF-8";
            }
            if (!encoding.empty()) {
                said += encoding + " ";
                file.SetEncoding(std::move(encoding));
            }
        }
        ApplyForcedEncoding(file, forcedEncoding, said);
        ok = file.WriteText(text);
        file.Close();
        said += file.Description();
        if (flags) {
            *flags = file.Flags();
        }
    }
    if (description) {
        *description = said;
    }
    return ok;
}

bool CXmlDocument::LoadFromFile(const char* path) {
    int flags = static_cast<int>(m_flags);
    std::string description;
    const bool loaded = LoadTextFile(path, m_text, &description, &flags, nullptr);
    m_flags = static_cast<std::uint32_t>(flags);
    if (!loaded) {
        // The document behaves as an empty one; the result text is the file's description.
        m_text.clear();
        m_result.clear();
        ParseDocument();
        m_result = description;
        return false;
    }
    m_result = description;
    return ParseDocument();
}

bool CXmlDocument::SaveToFile(const char* path) {
    int flags = static_cast<int>(m_flags);
    // The description goes straight into m_result, and the flags come back as Open and Close left
    // them.
    const bool saved = StoreTextFile(path, m_text, &m_result, &flags, nullptr);
    m_flags = static_cast<std::uint32_t>(flags);
    return saved;
}

int CXmlDocument::GetCodePage(const char* encoding) {
    // A null encoding is treated as the empty name.
    return xml::GetCodePage(encoding ? encoding : "");
}

bool CXmlDocument::EncodingsDiffer(const char* a, const char* b) {
    return xml::EncodingsDiffer(a ? a : "", b ? b : "");
}
