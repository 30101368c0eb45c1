/*
 * Opens a workbook archive once and hands out its parts as streams that unpack themselves,
 * refusing oversized, over-compressed or damaged data as it arrives. The ZipReader constructor
 * rejects missing, legacy, broken or over-crowded archives. open checks a part's header against
 * the per-part limit, a running total of stated sizes and the compression ratio, then opens its
 * raw packed bytes. PartReader inflates those bytes with zlib, counting output, CRC and packed
 * input on every read. A refusal is kept in error_, so later reads throw it again, while readData
 * turns it into -1 for QIODevice. readAll drains one part into memory, and readZip drains them
 * all.
 */
#include "internal.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <zip.h>
#include <zlib.h>

namespace zv::excel {
namespace {

std::string quoted(const QString& path) {
    return ("“" + path + "”").toStdString();
}

bool isLegacyWorkbook(const QString& path) {
    QFile file(path);
    // Compound document signature of the old binary .xls format.
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1");
}

// Reports the limit in whole megabytes; the shift rounds down, so 100.5 MB shows as 100.
std::string tooLarge(const QString& path, qint64 bytes) {
    return "Excel文件" + quoted(path) + "解压后超过" + std::to_string(bytes >> 20) +
           "MB，远大于正常的Excel工作簿，不能打开。";
}

std::string ratioTooHigh(const QString& path, qint64 ratio) {
    return "Excel文件" + quoted(path) + "的压缩比例异常（超过" + std::to_string(ratio) +
           "倍），不是正常的Excel工作簿，不能打开。";
}

std::string damaged(const QString& path) {
    return "Excel文件" + quoted(path) + "已损坏，无法读取。";
}

// Packed bytes are read in pieces of this size.
constexpr qsizetype kChunkBytes = 64 * 1024;

} // namespace

// The archive is discarded by hand before the part-count throw, since the destructor does not run
// when a constructor throws.
ZipReader::ZipReader(const QString& path, const ZipLimits& limits) : path_(path), limits_(limits) {
    if (!QFileInfo::exists(path))
        throw Error("找不到Excel文件" + quoted(path) + "。");
    int code = 0;
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive_) {
        if (isLegacyWorkbook(path))
            throw Error("Excel文件" + quoted(path) + "是旧的.xls格式，请先在Excel中另存为.xlsx格式。");
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw Error("Excel文件" + quoted(path) + "已损坏或不是.xlsx格式。");
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error("无法打开Excel文件" + quoted(path) + "：" + reason);
    }
    if (zip_get_num_entries(archive_, 0) > limits.parts) {
        zip_discard(archive_);
        throw Error("Excel文件" + quoted(path) + "的部件超过" + std::to_string(limits.parts) +
                    "个，不是正常的Excel工作簿，不能打开。");
    }
}

ZipReader::~ZipReader() {
    zip_discard(archive_);
}

// Case-insensitive lookup with the name's encoding guessed; negative when the archive has no such
// part.
std::int64_t ZipReader::indexOf(const QString& name) const {
    return zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

// In archive index order.
QStringList ZipReader::names() const {
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.append(QString::fromUtf8(zip_get_name(archive_, i, ZIP_FL_ENC_GUESS)));
    return names;
}

bool ZipReader::contains(const QString& name) const {
    return indexOf(name) >= 0;
}

// 0 when the part is absent or its header lacks a packed size.
qint64 ZipReader::packedSize(const QString& name) const {
    zip_stat_t stat;
    const std::int64_t index = indexOf(name);
    return index >= 0 && zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE)
               ? static_cast<qint64>(stat.comp_size)
               : 0;
}

// Answers from the header alone, without reading the part: true only when the part exists and its
// stated CRC and size both match.
bool ZipReader::holds(const QString& name, quint32 crc, qint64 size) const {
    zip_stat_t stat;
    const std::int64_t index = indexOf(name);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_CRC;
    return index >= 0 && zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & needed) == needed &&
           stat.crc == crc && static_cast<qint64>(stat.size) == size;
}

// Null when the part is absent. It throws on an incomplete header, encryption, or any method other
// than store and deflate.
std::unique_ptr<PartReader> ZipReader::open(const QString& name, qint64 maxBytes) {
    const std::int64_t index = indexOf(name);
    if (index < 0)
        return nullptr;
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    zip_stat_t stat;
    if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & needed) != needed ||
        stat.encryption_method != ZIP_EM_NONE ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
        throw Error(damaged(path_));
    // What the header states is refused before reading; what the part gives is checked as it is read.
    const qint64 stated = static_cast<qint64>(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 62));
    const qint64 packed = std::max<qint64>(static_cast<qint64>(stat.comp_size), 1);
    // A negative maxBytes adds no limit of its own; otherwise the smaller limit applies.
    const qint64 partBytes = maxBytes >= 0 ? std::min(maxBytes, limits_.partBytes) : limits_.partBytes;
    if (stated > partBytes)
        throw Error(tooLarge(path_, partBytes));
    // Each index adds its stated size to the total only once, so opening the same part again is
    // not charged twice. Example: with a 500 MB total, parts stating 300 MB and 300 MB refuse the
    // second.
    if (!counted_.contains(index)) {
        if (statedTotal_ + stated > limits_.totalBytes)
            throw Error(tooLarge(path_, limits_.totalBytes));
        statedTotal_ += stated;
        counted_.insert(index);
    }
    // Example: 200 MB stated from 100 KB packed is a ratio of 2048.
    if (stated > limits_.ratioFrom && stated / packed > limits_.ratio)
        throw Error(ratioTooHigh(path_, limits_.ratio));
    // Raw packed bytes: PartReader inflates them itself, so its checks run on the real output
    // rather than on the header.
    zip_file_t* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
    if (!file)
        throw Error(damaged(path_));
    std::unique_ptr<PartReader> part(
        new PartReader(*this, file, stated, packed, stat.crc, stat.comp_method == ZIP_CM_DEFLATE, limits_));
    // Unbuffered, so every QIODevice read goes straight to readData and its checks.
    part->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return part;
}

// Returns an empty array both for an absent part and for an empty one; refusals propagate as
// exceptions.
QByteArray ZipReader::readAll(const QString& name, qint64 maxBytes) {
    const std::unique_ptr<PartReader> part = open(name, maxBytes);
    QByteArray data;
    if (!part)
        return data;
    for (;;) {
        const qsizetype had = data.size();
        data.resize(had + kChunkBytes);
        const qint64 read = part->readSome(data.data() + had, kChunkBytes);
        // readSome never returns a negative count; it throws instead.
        data.resize(had + read);
        if (read == 0)
            return data;
    }
}

// Negative window bits select raw deflate, as a zip entry stores it without a zlib header. A
// failed init is reported as std::bad_alloc.
struct PartReader::Inflater {
    z_stream stream{};
    Inflater() {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
};

// crc_ starts from zlib's initial CRC value and is extended by every byte handed out.
PartReader::PartReader(const ZipReader& owner, zip_file* file, qint64 statedSize, qint64 packedSize,
                       quint32 crc, bool deflated, const ZipLimits& limits)
    : owner_(owner), file_(file), statedSize_(statedSize), packedSize_(packedSize), expectedCrc_(crc),
      limits_(limits), inflater_(deflated ? std::make_unique<Inflater>() : nullptr),
      crc_(static_cast<quint32>(crc32(0, nullptr, 0))) {}

PartReader::~PartReader() {
    zip_fclose(file_);
}

// For deflate, zlib's total_in counts the packed bytes consumed; for a stored part, bytes read are
// packed bytes.
qint64 PartReader::packedRead() const {
    return inflater_ ? static_cast<qint64>(inflater_->stream.total_in) : storedRead_;
}

// Keeps the error so every later call rethrows the same one.
void PartReader::refuse(const std::string& reason) {
    error_ = Error(reason);
    throw *error_;
}

void PartReader::throwIfFailed() const {
    if (error_)
        throw *error_;
}

// Loops until at least one byte is produced or the part ends, so 0 means only the end. Output is
// capped at one chunk so the counts fit zlib's uInt. After each call, output may never exceed the
// stated size. At the end, the length and the CRC must match the header. The ratio is checked on
// real counts, and when markAt_ is non-negative, passing it is refused as damage.
qint64 PartReader::readSome(char* data, qint64 maxSize) {
    throwIfFailed();
    maxSize = std::min<qint64>(maxSize, kChunkBytes);
    qint64 produced = 0;
    while (produced == 0 && !ended_) {
        if (!inflater_) {
            const zip_int64_t read = zip_fread(file_, data, static_cast<zip_uint64_t>(maxSize));
            if (read < 0)
                refuse(damaged(owner_.path()));
            storedRead_ += read;
            produced = read;
            ended_ = read == 0;
            continue;
        }
        z_stream& stream = inflater_->stream;
        // Input is refilled only once zlib has consumed all of the previous chunk.
        if (stream.avail_in == 0) {
            input_.resize(kChunkBytes);
            const zip_int64_t read = zip_fread(file_, input_.data(), kChunkBytes);
            if (read <= 0) // the packed data ended before the part did
                refuse(damaged(owner_.path()));
            stream.next_in = reinterpret_cast<Bytef*>(input_.data());
            stream.avail_in = static_cast<uInt>(read);
        }
        stream.next_out = reinterpret_cast<Bytef*>(data);
        stream.avail_out = static_cast<uInt>(maxSize);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            refuse(damaged(owner_.path()));
        // Output produced is the room zlib used in the caller's buffer.
        produced = maxSize - stream.avail_out;
        ended_ = result == Z_STREAM_END;
    }
    unpacked_ += produced;
    crc_ =
        static_cast<quint32>(crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(produced)));
    // Checked on every call, so an understated header is caught as soon as output passes it, not
    // at the end.
    if (unpacked_ > statedSize_ || (ended_ && (unpacked_ != statedSize_ || crc_ != expectedCrc_)))
        refuse(damaged(owner_.path()));
    if (unpacked_ > limits_.ratioFrom && unpacked_ / std::max<qint64>(packedRead(), 1) > limits_.ratio)
        refuse(ratioTooHigh(owner_.path(), limits_.ratio));
    if (markAt_ >= 0 && unpacked_ > markAt_)
        refuse(damaged(owner_.path()));
    return produced;
}

// QIODevice expects -1 on failure; the error stays in error_ for throwIfFailed.
qint64 PartReader::readData(char* data, qint64 maxSize) {
    try {
        return readSome(data, maxSize);
    } catch (const Error&) {
        return -1;
    }
}

// Every part of the archive in index order, each read under the reader's limits.
std::vector<ZipEntry> readZip(const QString& path, const ZipLimits& limits) {
    ZipReader reader(path, limits);
    std::vector<ZipEntry> entries;
    for (const QString& name : reader.names())
        entries.push_back({name, reader.readAll(name)});
    return entries;
}

} // namespace zv::excel
