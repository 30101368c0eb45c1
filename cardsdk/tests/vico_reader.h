/*
 * Loads a recording file whole and splits the bytes after the fixed-size file header into records.
 * Each record starts with a tag. H264 and VGSM records copy a fixed header whose length field
 * gives the payload size that follows, while VEOS and VEND are bare tags with an empty payload.
 * The first record that cannot be parsed is replaced by one tagged "?", which ends the list.
 * Leftover bytes shorter than a tag are dropped without a record.
 */
#pragma once

// Reads a recording file back into its records (for tests).

#include "media/vico_format.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cadrivo {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct VicoRecord {
    std::string tag;
    vico::VideoHeader video;
    vico::AudioHeader audio;
    std::vector<std::uint8_t> payload;
};

// The records after the file header; a record that does not parse ends the list with tag "?".
inline std::vector<VicoRecord> ReadRecords(const std::filesystem::path& path) {
    const auto bytes = ReadFile(path);
    std::vector<VicoRecord> records;
    std::size_t at = vico::kFileHeaderSize;
    while (at + vico::kTagSize <= bytes.size()) {
        VicoRecord r;
        r.tag.assign(reinterpret_cast<const char*>(bytes.data() + at), vico::kTagSize);
        at += vico::kTagSize;
        std::size_t header = 0, length = 0;
        // A known tag whose header does not fit in the remaining bytes falls through every branch
        // to the "?" case.
        if (r.tag == "H264" && at + sizeof r.video <= bytes.size()) {
            std::memcpy(&r.video, bytes.data() + at, sizeof r.video);
            header = sizeof r.video;
            length = r.video.length;
        } else if (r.tag == "VGSM" && at + sizeof r.audio <= bytes.size()) {
            std::memcpy(&r.audio, bytes.data() + at, sizeof r.audio);
            header = sizeof r.audio;
            length = r.audio.length;
        } else if (r.tag != "VEOS" && r.tag != "VEND") {
            records.push_back({"?", {}, {}, {}});
            return records;
        }
        // Bare tags reach this check with header and length both zero, so they consume only the
        // tag's bytes.
        if (at + header + length > bytes.size()) {
            records.push_back({"?", {}, {}, {}});
            return records;
        }
        r.payload.assign(bytes.begin() + std::ptrdiff_t(at + header),
                         bytes.begin() + std::ptrdiff_t(at + header + length));
        at += header + length;
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace cadrivo
