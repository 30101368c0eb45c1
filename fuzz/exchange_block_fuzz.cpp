// The exchange block as the tax invoicing software left it: any bytes give the control's replies
// without reading past a place, and an error text for any code.
#include "fuzz_input.h"
#include "link/ErrorTexts.h"
#include "link/InvoiceLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const invoice::LinkSettings settings = [] {
        invoice::LinkSettings s;
        s.blockName = "fuzz.exchange." + std::to_string(getpid());
        s.pollCount = 0;
        return s;
    }();
    static CInvoiceLink link(settings);
    const invoice::BlockView& block = link.Block();
    if (!block)
        std::abort();
    std::memset(block.data(), 0, invoice::kBlockSize);
    std::memcpy(block.data(), data, std::min<std::size_t>(size, invoice::kBlockSize));

    std::string text;
    (void)link.GetCurInv(text);
    (void)link.GetPrntReturnData(text);
    link.BuildQueryReturnInfo(text);
    (void)link.GetVersion(text);
    (void)link.GetErrInf(text);
    (void)link.GetInterfaceState();
    zv::fuzz::Input input(data, size);
    const int code =
        static_cast<int>(input.byte() | input.byte() << 8 | input.byte() << 16 | input.byte() << 24);
    if (invoice::errorText(code).empty())
        std::abort();
    return 0;
}
