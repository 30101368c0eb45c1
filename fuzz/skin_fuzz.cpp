// Skin files and skin colours: any file loads as a sheet whose rules can be filtered by kind of
// control; any colour text parses or is refused.
#include "forms/skin_colors.h"
#include "forms/skin_engine.h"
#include "fuzz_input.h"

#include <QString>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QString fileOf(std::string_view bytes) {
    static const int fd = memfd_create("skin", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return QString("/proc/self/fd/%1").arg(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    const unsigned excluded = input.byte();
    const std::string_view color = input.piece('\n');
    (void)zv::forms::parseColor(QString::fromUtf8(color.data(), static_cast<qsizetype>(color.size())));

    zv::forms::SkinEngine engine;
    if (!engine.loadFromFile(fileOf(input.rest())))
        return 0;
    for (int kind = 0; kind < 8; ++kind)
        engine.setKindSkinned(static_cast<zv::forms::SkinnedKind>(kind), !(excluded & (1u << kind)));
    (void)engine.styleSheet();
    return 0;
}
