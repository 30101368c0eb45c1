/*
 * Reads every part of a zip-packed workbook into memory and writes a list of named parts back out
 * as a new archive. readZip turns libzip's open failures into specific errors, then reads each
 * entry in chunks. Before reading, it checks the entry's stated size, and while reading, its
 * growing size, against an UnpackBudget built from what earlier parts already unpacked to.
 * writeZip builds the archive in a hidden temporary beside the target and renames it over the
 * target only after zip_close succeeds. Every failure removes the temporary before throwing.
 */
#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <zip.h>

namespace zv::excel {
namespace {

// Wraps the path in curly quotes for the error messages.
std::string quoted(const QString& path) {
    return ("“" + path + "”").toStdString();
}

// False when the file cannot be opened or is shorter than the eight signature bytes.
bool isLegacyWorkbook(const QString& path) {
    QFile file(path);
    // Compound document signature of the old binary .xls format.
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1");
}

// A workbook's parts are read in pieces of this size.
constexpr qsizetype kChunkBytes = 64 * 1024;

// The bytes a part may unpack to: refused past the size limits, or past the ratio to its packed size
// that no real workbook has (a compression bomb).
class UnpackBudget {
public:
    // left_ is the total limit less what earlier parts unpacked to. packed is raised to at least
    // 1, so an empty stored part with a packed size of 0 cannot divide by zero in check.
    UnpackBudget(const QString& path, const ZipLimits& limits, qint64 before, qint64 packed)
        : path_(path), limits_(limits), left_(limits.totalBytes - before),
          packed_(std::max<qint64>(packed, 1)) {}

    // The cap is the smaller of the part limit and what is left of the total, and the message
    // names whichever limit bound. Example: partBytes 100 MB, totalBytes 500 MB and 450 MB already
    // read give left_ 50 MB, so the cap is 50 MB and the message says 500 MB.
    void check(qint64 unpacked) const {
        const bool partLimit = limits_.partBytes <= left_;
        if (unpacked > (partLimit ? limits_.partBytes : left_))
            throw Error("Excel文件" + quoted(path_) + "解压后超过" +
                        std::to_string((partLimit ? limits_.partBytes : limits_.totalBytes) >> 20) +
                        "MB，远大于正常的Excel工作簿，不能打开。");
        // The ratio is tested only past ratioFrom, so small parts that pack tightly still pass;
        // the integer division rounds down.
        if (unpacked > limits_.ratioFrom && unpacked / packed_ > limits_.ratio)
            throw Error("Excel文件" + quoted(path_) + "的压缩比例异常（超过" + std::to_string(limits_.ratio) +
                        "倍），不是正常的Excel工作簿，不能打开。");
    }

private:
    // Held by reference: a budget must not outlive the path and limits it was built from.
    const QString& path_;
    const ZipLimits& limits_;
    qint64 left_;
    qint64 packed_;
};

} // namespace

std::vector<ZipEntry> readZip(const QString& path, const ZipLimits& limits) {
    if (!QFileInfo::exists(path))
        throw Error("找不到Excel文件" + quoted(path) + "。");
    int code = 0;
    // zip_discard closes the read-only archive without writing, on every return or throw.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code), zip_discard);
    if (!archive) {
        // The .xls test runs only once libzip has refused the file.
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
    // Built once and thrown for every fault in an entry's header, opening or reading.
    const Error damaged("Excel文件" + quoted(path) + "已损坏，无法读取。");
    std::vector<ZipEntry> entries;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 ||
            (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
                (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE))
            throw damaged;
        const UnpackBudget budget(path, limits, total, static_cast<qint64>(stat.comp_size));
        // The stated size is refused before reading, and what the part gives is counted as it is read.
        budget.check(static_cast<qint64>(std::min<zip_uint64_t>(stat.size, limits.totalBytes + 1)));
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), i, 0),
                                                                     zip_fclose);
        if (!file)
            throw damaged;
        QByteArray data;
        // Room for the stated size plus one chunk, because each pass grows the array by a chunk
        // before reading, including the last pass that reads nothing.
        data.reserve(static_cast<qsizetype>(stat.size) + kChunkBytes);
        for (;;) {
            const qsizetype had = data.size();
            data.resize(had + kChunkBytes);
            const zip_int64_t read = zip_fread(file.get(), data.data() + had, kChunkBytes);
            // Shrinks back to what was really read; a negative result counts as nothing before the
            // throw.
            data.resize(had + std::max<zip_int64_t>(read, 0));
            if (read < 0)
                throw damaged;
            if (read == 0)
                break;
            // Catches parts whose header understates what they unpack to.
            budget.check(data.size());
        }
        // A part that ends short of its stated size counts as damaged.
        if (static_cast<zip_uint64_t>(data.size()) != stat.size)
            throw damaged;
        // The running total becomes the next part's budget base.
        total += data.size();
        entries.push_back({QString::fromUtf8(stat.name), std::move(data)});
    }
    return entries;
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile) {
    const QFileInfo target(path);
    // In the target's own folder, so the final rename stays on one filesystem.
    const QString temporary = target.absoluteDir().filePath("." + target.fileName() + ".tmp");
    auto fail = [&](const std::string& reason) {
        QFile::remove(temporary);
        throw Error("无法保存Excel文件" + quoted(path) + "：" + reason);
    };
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        fail("不能在该文件夹中写文件");
    for (const ZipEntry& entry : entries) {
        // With freep 0 libzip does not free the buffer, so the entries must stay alive and
        // unchanged until zip_close reads them.
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
        if (!source || zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that was not added is still ours to free.
            zip_source_free(source);
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            fail(reason);
        }
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        fail(reason);
    }
    // Set before the rename, so the target name never shows the workbook with wider rights.
    if (privateFile)
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
    // On failure the target is left as it was and the temporary is removed.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail("文件可能正在被其他程序使用");
}

} // namespace zv::excel
