#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace zv::excel {
namespace {

std::string cannotSave(const QString& path, const std::string& reason) {
    return "无法保存Excel文件“" + path.toStdString() + "”：" + reason;
}

const std::string kFolderNotWritable = "不能在该文件夹中写文件";

// libzip reads a spooled part through this source, unpacking the spool as it goes.
struct SpoolSource {
    const PartSpool* spool;
    gzFile file = nullptr;
    zip_error_t error;
};

zip_int64_t readSpool(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<SpoolSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->file = gzopen(QFile::encodeName(source->spool->fileName()).constData(), "rb");
        if (!source->file) {
            zip_error_set(&source->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        const int read =
            gzread(source->file, data, static_cast<unsigned>(std::min<zip_uint64_t>(length, INT_MAX)));
        if (read < 0)
            zip_error_set(&source->error, ZIP_ER_READ, 0);
        return read;
    }
    case ZIP_SOURCE_CLOSE:
        gzclose(source->file);
        source->file = nullptr;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(source->spool->size());
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        if (source->file)
            gzclose(source->file);
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* sourceOf(zip_t* archive, const ZipEntry& entry) {
    if (!entry.spool)
        return zip_source_buffer(archive, entry.data.constData(),
                                 static_cast<zip_uint64_t>(entry.data.size()), 0);
    auto* state = new SpoolSource{entry.spool, nullptr, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, readSpool, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

} // namespace

PartSpool::PartSpool(const QString& folder) {
    QTemporaryFile file(QDir(folder).filePath(".spool-XXXXXX"));
    file.setAutoRemove(false);
    if (file.open()) {
        fileName_ = file.fileName();
        // Fast packing: the spool is unpacked again once the workbook is written.
        const int handle = dup(file.handle());
        packed_ = handle >= 0 ? gzdopen(handle, "wb1") : nullptr;
        if (!packed_ && handle >= 0)
            ::close(handle);
    }
    failed_ = !packed_;
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

PartSpool::~PartSpool() {
    if (packed_)
        gzclose(static_cast<gzFile>(packed_));
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
}

qint64 PartSpool::writeData(const char* data, qint64 size) {
    for (qint64 done = 0; done < size && !failed_;) {
        const auto piece = static_cast<unsigned>(std::min<qint64>(size - done, 1 << 20));
        failed_ = gzwrite(static_cast<gzFile>(packed_), data + done, piece) != static_cast<int>(piece);
        done += piece;
    }
    if (failed_)
        return -1;
    size_ += size;
    return size;
}

void PartSpool::finish(const QString& path) {
    const bool closed = packed_ && gzclose(static_cast<gzFile>(packed_)) == Z_OK;
    packed_ = nullptr;
    if (failed_ || !closed)
        throw Error(cannotSave(path, fileName_.isEmpty() ? kFolderNotWritable : "磁盘空间不足或无法写入"));
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile,
              const std::function<void(double)>& progress) {
    const QFileInfo target(path);
    const QString temporary = target.absoluteDir().filePath("." + target.fileName() + ".tmp");
    auto fail = [&](const std::string& reason) {
        QFile::remove(temporary);
        throw Error(cannotSave(path, reason));
    };
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        fail(kFolderNotWritable);
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = sourceOf(archive, entry);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || (entry.spool && zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 1) != 0)) {
            if (index < 0)
                zip_source_free(source);
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            fail(reason);
        }
    }
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) {
                (*static_cast<const std::function<void(double)>*>(state))(done);
            },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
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
