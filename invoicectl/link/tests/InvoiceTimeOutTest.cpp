// The whole wait of a command that the tax invoicing software never answers, with the real polls.
#include "LinkTestSupport.h"
#include "link/InvoiceLink.h"
#include "link/ResultCodes.h"
#include "taxsim/SimulatorThread.h"

#include <chrono>

using namespace invoice;
using namespace linktest;

namespace {

class InvoiceTimeOut : public PrivateIpc {};

// A silent simulator never answers, so PrntInv must poll until it gives up. 500 polls of at least
// 100 ms put the wait at 50 s or more. Afterwards the block is idle again, the last error holds
// kTimeOut and GetErrInf gives the matching message.
TEST_F(InvoiceTimeOut, AnUnansweredPrintGivesUpAfterFiveHundredPolls) {
    taxsim::Options options;
    options.behaviour.silent = true;
    taxsim::SimulatorThread simulator(options);
    CInvoiceLink link;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(link.PrntInv(gbk(R"(<I><InvType>1</InvType><Item name="a" num="1" price="1" cash="1"/></I>)")),
              kTimeOut);
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::seconds(50)) << "500 polls of at least 100 ms";
    EXPECT_LT(waited, std::chrono::seconds(150));
    EXPECT_EQ(link.Block().commandState(), kStateIdle);
    EXPECT_EQ(link.Block().readInt(place::kLastError), kTimeOut);
    std::string text;
    link.GetErrInf(text);
    EXPECT_EQ(text, gbk("打印超时,请检查设备和开票软件"));
}

// Pause(1) must return 1 and take at least 100 µs of real time.
TEST(InvoicePause, TheBusyDelayReallyCounts) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(CInvoiceLink::Pause(1), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::microseconds(100));
}

} // namespace
