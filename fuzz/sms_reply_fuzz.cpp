// A modem's replies: any bytes, arriving in any pieces, give at most one final result a time and never
// hang the reader; what a result takes out is gone, the rest stays for the next command.
#include "devices/sms_modem.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    std::string received;
    while (!input.empty()) {
        const unsigned control = input.byte();
        received += input.take(control >> 1);
        const std::size_t before = received.size();
        const auto reply = zv::sms::takeFinalReply(received, control & 1);
        if (received.size() > before || (reply && *reply == zv::sms::ModemReply::Timeout))
            std::abort();
        if (!reply && received.find_first_of("\r\n") != std::string::npos)
            std::abort(); // every whole line is read while no result has come
    }
    return 0;
}
