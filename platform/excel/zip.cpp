#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <zip.h>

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

} // namespace

std::vector<ZipEntry> readZip(const QString& path) {
    if (!QFileInfo::exists(path))
        throw Error("找不到Excel文件" + quoted(path) + "。");
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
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
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_file_t* file =
            zip_stat_index(archive, i, 0, &stat) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
        if (!file) {
            zip_discard(archive);
            throw Error("Excel文件" + quoted(path) + "已损坏，无法读取。");
        }
        QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size)) {
            zip_discard(archive);
            throw Error("Excel文件" + quoted(path) + "已损坏，无法读取。");
        }
        entries.push_back({QString::fromUtf8(stat.name), std::move(data)});
    }
    zip_discard(archive);
    return entries;
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile) {
    const QFileInfo target(path);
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
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
        if (!source || zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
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
    if (privateFile)
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail("文件可能正在被其他程序使用");
}

} // namespace zv::excel
