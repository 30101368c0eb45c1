/*
 * A sink filter that writes a byte stream into one file opened through the C runtime. Its single
 * input pin takes MEDIATYPE_Stream samples and also exposes IStream, so a multiplexer upstream can
 * seek and write directly. Both paths end in the pin's Read, Write and Seek, which hold the
 * filter's file lock, so writes from different threads are serialized with each other and with
 * SetFileName swapping the handle. SetFileName must succeed before Pause, which fails with
 * E_UNEXPECTED when no file is open; leaving the stopped state empties the file and rewinds it.
 */
#include "dshow/avi/file_writer.h"

#include "com/task_memory.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zv::dshow {
namespace {

// Turns UTF-16 units into UTF-8 for fopen; a high surrogate followed by a low one becomes one code
// point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes
// F0 9F 98 80.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        // The code point picks the byte count: below 0x80 one byte, below 0x800 two, below 0x10000
        // three, otherwise four.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Maps errno after a failed fopen, fwrite or ftruncate; only access, path and full-disk errors get
// their own codes, every other error becomes E_FAIL.
HRESULT errnoResult(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
        return hresult(0x80070003); // path not found
    case ENOSPC:
        return hresult(0x80070070); // disk full
    default:
        return E_FAIL;
    }
}

} // namespace

FileWriterInputPin::FileWriterInputPin(FileWriter* writer)
    : CBaseInputPin(u"file writer input", writer, &writer->lock_, nullptr, u"in"), writer_(writer) {}

HRESULT FileWriterInputPin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IStream)
        return GetInterface(static_cast<IStream*>(this), object);
    return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT FileWriterInputPin::CheckMediaType(const CMediaType* type) {
    return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

// Any non-S_OK result of the base check, S_FALSE included, is returned without writing.
HRESULT FileWriterInputPin::Receive(IMediaSample* sample) noexcept {
    if (const HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    // The length is checked against the buffer size before the cast to ULONG, so a negative length
    // never turns into a huge write.
    if (length < 0 || length > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    return Write(data, static_cast<ULONG>(length), nullptr);
}

HRESULT FileWriterInputPin::Read(void* data, ULONG size, ULONG* read) noexcept {
    CAutoLock lock(&writer_->fileLock_);
    if (!writer_->file_)
        return E_UNEXPECTED;
    const std::size_t count = std::fread(data, 1, size, writer_->file_);
    if (read)
        *read = static_cast<ULONG>(count);
    // A short read, such as one reaching the end of the file, gives S_FALSE with the count
    // actually read.
    return count == size ? S_OK : S_FALSE;
}

HRESULT FileWriterInputPin::Write(const void* data, ULONG size, ULONG* written) noexcept {
    CAutoLock lock(&writer_->fileLock_);
    if (!writer_->file_)
        return E_UNEXPECTED;
    const std::size_t count = std::fwrite(data, 1, size, writer_->file_);
    if (written)
        *written = static_cast<ULONG>(count);
    // errno is consulted only when fewer bytes than asked were written.
    return count == size ? S_OK : errnoResult(errno);
}

HRESULT FileWriterInputPin::Seek(LONGLONG move, DWORD origin, std::uint64_t* position) noexcept {
    CAutoLock lock(&writer_->fileLock_);
    if (!writer_->file_)
        return E_UNEXPECTED;
    const int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (fseeko(writer_->file_, static_cast<off_t>(move), whence) != 0)
        return E_INVALIDARG;
    // The position reported is the absolute offset after the move, as ftello gives it.
    if (position)
        *position = static_cast<std::uint64_t>(ftello(writer_->file_));
    return S_OK;
}

FileWriter::FileWriter() : CBaseFilter(u"File writer", nullptr, &lock_, CLSID_FileWriter), pin_(this) {}

FileWriter::~FileWriter() {
    if (file_)
        std::fclose(file_);
}

HRESULT FileWriter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IFileSinkFilter)
        return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT FileWriter::SetFileName(const WCHAR* file, const AM_MEDIA_TYPE*) noexcept {
    if (!file)
        return E_POINTER;
    CAutoLock lock(&lock_);
    if (!IsStopped())
        return VFW_E_WRONG_STATE;
    // "wb+" creates or empties the file at once and also allows reading, which Read relies on.
    std::FILE* opened = std::fopen(utf8(file).c_str(), "wb+");
    if (!opened)
        return errnoResult(errno);
    // Unbuffered: what the multiplexer wrote is in the file when the graph stops.
    std::setvbuf(opened, nullptr, _IONBF, 0);
    // The lock order is lock_ then fileLock_, as in Pause; the previous file is closed only after
    // the new one opened, so a failed open keeps it.
    CAutoLock fileLock(&fileLock_);
    if (file_)
        std::fclose(file_);
    file_ = opened;
    name_ = file;
    return S_OK;
}

HRESULT FileWriter::GetCurFile(WCHAR** file, AM_MEDIA_TYPE* type) noexcept {
    if (!file)
        return E_POINTER;
    CAutoLock lock(&lock_);
    *file = nullptr;
    if (type)
        *type = {};
    // With no name set yet, the result is S_OK and a null string.
    if (name_.empty())
        return S_OK;
    // The copy includes the terminator: a five-unit name takes 12 bytes; the caller owns this
    // task-memory string.
    const std::size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
    *file = static_cast<WCHAR*>(com::CoTaskMemAlloc(bytes));
    if (!*file)
        return E_OUTOFMEMORY;
    std::memcpy(*file, name_.c_str(), bytes);
    return S_OK;
}

HRESULT FileWriter::Pause() noexcept {
    CAutoLock lock(&lock_);
    // Only a start from stopped empties the file; going from running to paused keeps what was
    // written.
    if (IsStopped()) {
        CAutoLock fileLock(&fileLock_);
        if (!file_)
            return E_UNEXPECTED;
        // A new recording replaces what the last one wrote.
        if (ftruncate(fileno(file_), 0) != 0)
            return errnoResult(errno);
        std::rewind(file_);
    }
    return CBaseFilter::Pause();
}

} // namespace zv::dshow
