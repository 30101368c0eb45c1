// Reads an AVI file's chunks back: the headers, the chunks of the movi list and the index.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::dshow::testing {

struct AviChunk {
    std::string id;
    std::uint32_t size;
    std::uint64_t offset; // of the chunk's id in the file
};

// One 16-byte idx1 entry, with offset and size as they are stored in the file.
struct AviIndexEntry {
    std::string id;
    std::uint32_t flags, offset, size;
};

// An OpenDML standard index: where each chunk's data is, and whether it is a key frame.
struct AviStandardIndex {
    std::string chunkId;
    std::uint64_t baseOffset;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries; // offset, size with bit 31 = not key
};

struct AviFile {
    bool valid = false;
    std::uint32_t riffSize = 0;                   // of the first part
    std::uint32_t parts = 0;                      // RIFF parts: 'AVI ' then 'AVIX'
    std::uint64_t partsEnd = 0;                   // where the last part ends
    // nEntriesInUse of each stream's indx super index, in strl order.
    std::vector<std::uint32_t> superIndexEntries; // per stream
    std::uint32_t totalFrames = 0, streams = 0, width = 0, height = 0;
    std::vector<std::string> streamTypes, handlers; // strh fccType, fccHandler
    std::vector<std::uint32_t> lengths, scales, rates;
    // Read from the dmlh chunk at the start of the odml list.
    std::uint32_t odmlTotalFrames = 0;
    std::uint64_t moviOffset = 0; // of the first 'movi' type
    std::vector<AviChunk> chunks; // data chunks of every part
    std::vector<AviStandardIndex> standardIndexes;
    std::vector<AviIndexEntry> index;
    std::uint64_t fileSize = 0;
};

// Reads the whole file into memory and walks it in one pass. valid is false only when the file
// does not start with a RIFF 'AVI ' header. A truncated or damaged body still gives valid = true,
// with whatever was read before the data ran out.
inline AviFile walkAvi(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    AviFile avi;
    avi.fileSize = bytes.size();
    // Reads a 32-bit value in host byte order and gives 0 instead of reading past the end of the
    // file. text gives an empty string in the same case, which matches no id compared below.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&value, &bytes[at], 4);
        return value;
    };
    const auto text = [&](std::size_t at) {
        return at + 4 <= bytes.size() ? std::string(&bytes[at], 4) : std::string();
    };
    if (text(0) != "RIFF" || text(8) != "AVI ")
        return avi;
    avi.riffSize = u32(4);
    const auto u64 = [&](std::size_t at) {
        return u32(at) | std::uint64_t(u32(at + 4)) << 32;
    };
    // Walks each RIFF part in turn, first 'AVI ' and then any that follow; the walk stops at the
    // first position that does not start with RIFF.
    for (std::size_t part = 0; part + 12 <= bytes.size() && text(part) == "RIFF";) {
        const std::uint32_t partSize = u32(part + 4);
        ++avi.parts;
        std::size_t at = part + 12;
        // The part's end is clamped to the file size, so a size field larger than the file is read
        // only up to the data present.
        const std::size_t end = std::min<std::size_t>(bytes.size(), part + 8 + std::size_t(partSize));
        while (at + 8 <= end) {
            const std::string id = text(at);
            const std::uint32_t size = u32(at + 4);
            if (id == "LIST" && text(at + 8) == "hdrl") {
                // Walks the children of the hdrl list; at + 8 + size is where the hdrl list ends.
                for (std::size_t h = at + 12; h + 8 <= at + 8 + size;) {
                    const std::string inner = text(h);
                    const std::uint32_t innerSize = u32(h + 4);
                    if (inner == "avih") {
                        // Offsets into the avih data: dwTotalFrames at 16, dwStreams at 24,
                        // dwWidth at 32 and dwHeight at 36.
                        avi.totalFrames = u32(h + 8 + 16);
                        avi.streams = u32(h + 8 + 24);
                        avi.width = u32(h + 8 + 32);
                        avi.height = u32(h + 8 + 36);
                    } else if (inner == "LIST" && text(h + 8) == "strl" && text(h + 12) == "strh") {
                        const std::size_t strh = h + 20;
                        avi.streamTypes.push_back(text(strh));
                        avi.handlers.push_back(text(strh + 4));
                        // strh fields: fccType at 0, fccHandler at 4, dwScale at 20, dwRate at 24
                        // and dwLength at 32.
                        avi.scales.push_back(u32(strh + 20));
                        avi.rates.push_back(u32(strh + 24));
                        avi.lengths.push_back(u32(strh + 32));
                        for (std::size_t f = h + 12; f + 8 <= h + 8 + innerSize;) {
                            if (text(f) == "indx")
                                avi.superIndexEntries.push_back(u32(f + 12));
                            f += 8 + u32(f + 4) + (u32(f + 4) & 1);
                        }
                    } else if (inner == "LIST" && text(h + 8) == "odml") {
                        // h + 20 is the first field of the dmlh chunk that opens the odml list.
                        avi.odmlTotalFrames = u32(h + 20);
                    }
                    // Chunks are padded to an even size, so the low bit is added: a 5-byte chunk
                    // advances 8 + 5 + 1 = 14 bytes.
                    h += 8 + innerSize + (innerSize & 1);
                }
            } else if (id == "LIST" && text(at + 8) == "movi") {
                if (!avi.moviOffset)
                    avi.moviOffset = at + 8;
                for (std::size_t c = at + 12; c + 8 <= at + 8 + size;) {
                    const std::uint32_t chunkSize = u32(c + 4);
                    // Chunks whose ids start with ix are standard indexes. The entry count is at
                    // 12, the chunk id at 16, the 64-bit base offset at 20, and the 8-byte entries
                    // start at 32.
                    if (text(c).substr(0, 2) == "ix") {
                        AviStandardIndex index{text(c + 16), u64(c + 20), {}};
                        const std::uint32_t count = u32(c + 12);
                        for (std::uint32_t e = 0; e < count; ++e)
                            index.entries.emplace_back(u32(c + 32 + e * 8), u32(c + 36 + e * 8));
                        avi.standardIndexes.push_back(index);
                    } else {
                        // Any other chunk, a nested LIST included, is recorded as a data chunk.
                        avi.chunks.push_back({text(c), chunkSize, c});
                    }
                    c += 8 + chunkSize + (chunkSize & 1);
                }
            } else if (id == "idx1") {
                for (std::size_t e = at + 8; e + 16 <= at + 8 + size; e += 16)
                    avi.index.push_back({text(e), u32(e + 4), u32(e + 8), u32(e + 12)});
            }
            at += 8 + size + (size & 1);
        }
        part += 8 + partSize + (partSize & 1);
        // partsEnd is the padded end of the last part, computed from its size field. It can exceed
        // fileSize when that field overstates the part.
        avi.partsEnd = part;
    }
    avi.valid = true;
    return avi;
}

} // namespace zv::dshow::testing
