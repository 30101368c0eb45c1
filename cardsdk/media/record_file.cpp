/*
 * Writes a record file made of a zero-filled header starting with the file tag, then records,
 * segment-end tags, raw blocks and a closing end tag. Records (tag, header and payload) are
 * gathered in a memory buffer before they go to the file. Every public method takes mutex_, and
 * WriteOut and Commit run only under it with the file open. total_ counts every byte handed to the
 * file, buffered ones included. Open must succeed before any write takes effect.
 */
#include "media/record_file.h"

#include <unistd.h>

namespace cadrivo {

bool CRecordFile::Open(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t header[vico::kFileHeaderSize] = {};
    std::memcpy(header, vico::kFileTag, vico::kTagSize);
    // The header is flushed at once, so a failed write is seen before file_ is kept.
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0) {
        std::fclose(file);
        return false;
    }
    file_ = file;
    buffer_.assign(kBufferSize, 0);
    used_ = 0;
    total_ = vico::kFileHeaderSize;
    return true;
}

bool CRecordFile::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

bool CRecordFile::WriteVideoRecord(const std::uint8_t* payload, std::size_t length,
                                   const vico::VideoHeader& header) {
    return Append(vico::kVideoTag, &header, sizeof header, payload, length);
}

bool CRecordFile::WriteAudioRecord(const std::uint8_t* payload, std::size_t length,
                                   const vico::AudioHeader& header) {
    return Append(vico::kAudioTag, &header, sizeof header, payload, length);
}

bool CRecordFile::Append(const char* tag, const void* header, std::size_t headerSize,
                         const std::uint8_t* payload, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return false;
    }
    const std::size_t size = vico::kTagSize + headerSize + length;
    // A record that does not fit the room left sends the buffer out first, which keeps records in
    // order.
    if (kBufferSize - used_ < size) {
        WriteOut();
    }
    // Even the emptied buffer is too small, so the three parts go out directly, after the buffered
    // bytes.
    if (size > kBufferSize) { // larger than the whole buffer: straight through
        std::fwrite(tag, 1, vico::kTagSize, file_);
        std::fwrite(header, 1, headerSize, file_);
        std::fwrite(payload, 1, length, file_);
    } else {
        std::uint8_t* at = buffer_.data() + used_;
        std::memcpy(at, tag, vico::kTagSize);
        std::memcpy(at + vico::kTagSize, header, headerSize);
        std::memcpy(at + vico::kTagSize + headerSize, payload, length);
        used_ += size;
    }
    total_ += size;
    return true;
}

void CRecordFile::WriteOut() {
    if (used_ > 0) {
        std::fwrite(buffer_.data(), 1, used_, file_);
        used_ = 0;
    }
}

void CRecordFile::Commit() {
    // fflush first moves stdio's buffered bytes to the system, so the fsync covers them.
    std::fflush(file_);
    ::fsync(fileno(file_));
}

void CRecordFile::Flush() {
    std::lock_guard lock(mutex_);
    // With nothing buffered, no write or sync happens.
    if (file_ != nullptr && used_ > 0) {
        WriteOut();
        Commit();
    }
}

void CRecordFile::EndSegment() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    WriteOut();
    // Written after WriteOut, so the end tag follows every record already appended.
    std::fwrite(vico::kSegmentEndTag, 1, vico::kTagSize, file_);
    Commit();
    total_ += vico::kTagSize;
}

void CRecordFile::WriteRaw(const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    // Buffered records go out first, so the raw bytes land after them.
    WriteOut();
    std::fwrite(bytes, 1, length, file_);
    total_ += length;
}

void CRecordFile::Close() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    WriteOut();
    std::fwrite(vico::kFileEndTag, 1, vico::kTagSize, file_);
    Commit();
    std::fclose(file_);
    file_ = nullptr;
    // shrink_to_fit releases the buffer's memory until the next Open reassigns it.
    buffer_.clear();
    buffer_.shrink_to_fit();
}

std::uint64_t CRecordFile::Total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

} // namespace cadrivo
