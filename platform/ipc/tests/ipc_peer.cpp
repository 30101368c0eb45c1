// Another process for the shared memory tests: opens a block, reports its first byte ("-" when the
// block is refused), writes one byte, then holds the block until its input ends.
//   ipc-peer <name> <size> <offset> <byte>
#include "ipc/shared_memory.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    zv::SharedMemory block;
    if (!block.open(argv[1], std::strtoul(argv[2], nullptr, 10))) {
        std::printf("-\n");
        return 1;
    }
    const unsigned char first = block.data()[0];
    block.data()[std::strtoul(argv[3], nullptr, 10)] = static_cast<unsigned char>(argv[4][0]);
    std::printf("%c\n", first ? first : '0');
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
