// The network invoicing software's replies as the depot program reads them: the header cut off, the
// packed reply unpacked, and the values of the reply XML.
#include "ElectronicInvoice.h"
#include "fuzz_input.h"
#include "netinvoice/net_invoice_wire.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    const bool packed = input.byte() & 1;
    std::string reply(input.rest());
    if (packed)
        reply = zv::netinvoice::unpack(
            reply.substr(std::min<std::size_t>(zv::netinvoice::kHeaderLength, reply.size())));
    for (const char* tag : {"JG_DM", "JG_MS", "FP_DM", "FPHM"}) {
        const auto value = hestova::invoice::replyValue(reply, tag);
        if (value && value->size() > reply.size())
            std::abort(); // decoding never lengthens a value
    }
    const bool ok = hestova::invoice::isReplyOk(reply);
    if (ok && hestova::invoice::replyValue(reply, "JG_DM") != "0000")
        std::abort();
    (void)hestova::invoice::replyMessage(reply);
    return 0;
}
