#pragma once

#include "media/vico_format.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace cadrivo {

// A channel's recording file, written through a 1 MiB buffer. Every call takes the file's lock.
class CRecordFile {
public:
    static constexpr std::size_t kBufferSize = 1048576;

    CRecordFile() = default;
    ~CRecordFile() { Close(); }
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;

    // Creates the file and writes its header; false when a file is open or it cannot be written.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const;
    // False when no file is open (the record is dropped).
    bool WriteVideoRecord(const std::uint8_t* payload, std::size_t length, const vico::VideoHeader& header);
    bool WriteAudioRecord(const std::uint8_t* payload, std::size_t length, const vico::AudioHeader& header);
    // Writes out the buffer and commits the file to disk.
    void Flush();
    // Ends a recording with "VEOS".
    void EndSegment();
    // Bytes past the buffer, straight into the file.
    void WriteRaw(const std::uint8_t* bytes, std::size_t length);
    // "VEND", then the file is closed.
    void Close();
    // Bytes of the file so far, buffered ones included.
    std::uint64_t Total() const;

private:
    bool Append(const char* tag, const void* header, std::size_t headerSize, const std::uint8_t* payload,
                std::size_t length);
    void WriteOut();
    void Commit();

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace cadrivo
