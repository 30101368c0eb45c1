// The card simulator's configuration file: any text gives a configuration or std::runtime_error
// naming the line, never another exception or a crash.
#include "carddriver/sim_config.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const carddriver::SimConfig config =
            carddriver::ParseSimConfig(std::string(reinterpret_cast<const char*>(data), size));
        for (const carddriver::SimCard& card : config.cards)
            if (card.functions < 1 || card.functions > 4)
                std::abort();
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()).empty())
            std::abort();
    }
    return 0;
}
