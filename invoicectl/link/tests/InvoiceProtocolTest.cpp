// The commands against the tax invoicing software simulator running on a thread of this process.
#include "LinkTestSupport.h"
#include "ipc/shared_memory.h"
#include "ipc/thread_messages.h"
#include "link/ErrorTexts.h"
#include "link/InvoiceLink.h"
#include "link/PeerDigest.h"
#include "link/ResultCodes.h"
#include "taxsim/SimulatorThread.h"
#include "testing/wait_scale.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

using namespace invoice;
using namespace linktest;
using taxsim::Behaviour;

namespace {

// Selects which CInvoiceLink command a table row runs through run().
enum class Command { Print, Preview, Query };

// A valid print request with one item whose amount agrees: 2 × 3 = 6. It is converted to GBK
// before sending.
const std::string kRequest =
    gbk(R"(<InvInfo><Version>1.00000</Version><InvType>1</InvType><PayClient Name="张三"/>)"
        R"(<Item name="小麦" num="2" price="3" cash="6" taxItem="1"/></InvInfo>)");

// Builds a query request naming an invoice by code and number. The values are inserted as given.
std::string queryOf(const std::string& code, const std::string& number) {
    return "<Q><QueryInv InvCode=\"" + code + "\" InvNo=\"" + number + "\"/></Q>";
}

// Builds a reversal (InvType 2) of the named invoice. Its items total -6 + 7 = 1, which keeps the
// total above 0.
std::string reversalOf(const std::string& code, const std::string& number) {
    return gbk(
        "<InvInfo><InvType>2</InvType><fadeInv InvCode=\"" + code + "\" InvNo=\"" + number +
        "\"/><Item name=\"小麦\" num=\"-2\" price=\"3\" cash=\"-6\"/><Item name=\"x\" num=\"1\" price=\"7\" "
        "cash=\"7\"/></InvInfo>");
}

// With 20 polls 5 ms apart, a silent peer yields kTimeOut after about 100 ms.
LinkSettings quickPolls() {
    LinkSettings settings;
    settings.pollCount = 20;
    settings.pollSleep = std::chrono::milliseconds(5);
    return settings;
}

// Each start destroys the previous link and simulator and then takes a fresh namespace, so rows of
// a table test share no block or peer state.
class InvoiceProtocol : public PrivateIpc {
protected:
    void start(const Behaviour& behaviour = {}, const std::string& firstNumber = "00000001") {
        link.reset();
        simulator.reset();
        PrivateIpc::SetUp(); // every start gets a fresh namespace
        taxsim::Options options;
        options.behaviour = behaviour;
        options.firstNumber = firstNumber;
        // The simulator thread is started before the link is constructed. The link must then have
        // a mapped block.
        simulator.emplace(options);
        link = std::make_unique<CInvoiceLink>(quickPolls());
        ASSERT_TRUE(link->Block());
    }
    // The final -1 is reached only by a value outside the three enumerators.
    int run(Command command, const std::string& request = kRequest) {
        switch (command) {
        case Command::Print:
            return link->PrntInv(request);
        case Command::Preview:
            return link->PreviewInv(request);
        case Command::Query:
            return link->RunQuery(request);
        }
        return -1;
    }
    const BlockView& view() const { return link->Block(); }
    // Drops the link before the simulator, in the same order as start.
    void TearDown() override {
        link.reset();
        simulator.reset();
    }

    std::optional<taxsim::SimulatorThread> simulator;
    std::unique_ptr<CInvoiceLink> link;
};

// Each row holds the block's command state and peer-check value before and after the command.
// printFirst issues an invoice first so that a query has something to find. An empty request means
// kRequest.
struct ProtocolCase {
    const char* name;
    Command command;
    Behaviour behaviour;
    std::uint8_t stateBefore;
    std::int32_t peerCheckBefore;
    bool printFirst;
    int result;
    std::uint8_t stateAfter;
    std::int32_t peerCheckAfter;
    std::string request = {};
};

TEST_F(InvoiceProtocol, CommandsEndAsTheSoftwareAnswers) {
    const Behaviour answers;
    Behaviour wrongDigest;
    wrongDigest.wrongDigest = true;
    Behaviour fails35;
    fails35.failCode = 35;
    Behaviour silent;
    silent.silent = true;
    Behaviour threadIdZero;
    threadIdZero.threadIdZero = true;
    const std::string issued = queryOf("3200174130", "00000001");
    // A peer-check value of 0 runs the check, which stores 1 when it passes and 2 when it fails. A
    // stored 1 skips the check, so even a wrong digest then succeeds. A stored 2 is checked again.
    // A printing state refuses print and preview, while previewing and querying refuse only a
    // query. In the refused-request row, peer check 1 shows that the peer is checked before the
    // request is validated.
    const ProtocolCase cases[] = {
        {"print", Command::Print, answers, 0, 0, false, kSuccess, kStateDone, 1},
        {"preview", Command::Preview, answers, 0, 0, false, kSuccess, kStateDone, 1},
        {"query of an issued invoice", Command::Query, answers, 0, 0, true, kSuccess, kStateDone, 1, issued},
        {"query of an unknown invoice", Command::Query, answers, 0, 0, false, 261, kStateFailed, 1, issued},
        {"print while printing", Command::Print, answers, kStatePrint, 0, false, kBusy, kStatePrint, 0},
        {"preview while printing", Command::Preview, answers, kStatePrint, 0, false, kBusy, kStatePrint, 0},
        {"print while previewing", Command::Print, answers, kStatePreview, 0, false, kSuccess, kStateDone, 1},
        {"print while querying", Command::Print, answers, kStateQuery, 0, false, kSuccess, kStateDone, 1},
        {"query while previewing", Command::Query, answers, kStatePreview, 0, false, kBusy, kStatePreview, 0,
         issued},
        {"query while querying", Command::Query, answers, kStateQuery, 0, false, kBusy, kStateQuery, 0,
         issued},
        {"print after a time-out", Command::Print, answers, kStateIdle, 0, false, kSuccess, kStateDone, 1},
        {"wrong digest", Command::Print, wrongDigest, 0, 0, false, kNoPeer, 0, 2},
        {"wrong digest checked again", Command::Print, wrongDigest, 0, 2, false, kNoPeer, 0, 2},
        {"wrong digest after a passed check", Command::Print, wrongDigest, 0, 1, false, kSuccess, kStateDone,
         1},
        {"failure code", Command::Print, fails35, 0, 0, false, 35, kStateFailed, 1},
        {"failure code of a query", Command::Query, fails35, 0, 0, false, 35, kStateFailed, 1, issued},
        {"no answer", Command::Print, silent, 0, 0, false, kTimeOut, kStateIdle, 1},
        {"thread id 0", Command::Print, threadIdZero, 0, 0, false, kTimeOut, kStateIdle, 1},
        {"request refused", Command::Print, answers, 0, 0, false, kNoItems, 0, 1,
         "<a><InvType>1</InvType></a>"},
    };
    for (const ProtocolCase& test : cases) {
        SCOPED_TRACE(test.name);
        start(test.behaviour);
        if (test.printFirst) {
            ASSERT_EQ(link->PrntInv(kRequest), kSuccess);
        }
        // Presets the state and the peer-check value, and marks the buyer name so the test can
        // tell whether the command cleared the block.
        view().setCommandState(test.stateBefore);
        view().writeInt(place::kPeerCheckState, test.peerCheckBefore);
        view().writeText(place::kBuyerName, "before");
        EXPECT_EQ(run(test.command, test.request.empty() ? kRequest : test.request), test.result);
        EXPECT_EQ(view().commandState(), test.stateAfter);
        EXPECT_EQ(view().readInt(place::kPeerCheckState), test.peerCheckAfter);
        // These four codes are written by the control itself. In the failed state, the last-error
        // place holds the software's code instead.
        const bool storedByControl = test.result == kBusy || test.result == kNoPeer ||
                                     test.result == kTimeOut || test.result == kNoItems;
        if (storedByControl || test.stateAfter == kStateFailed) {
            EXPECT_EQ(view().readInt(place::kLastError), test.result);
        }
        // Busy and no-peer refusals happen before the request is written, so the marker must
        // survive.
        if (test.result == kBusy || test.result == kNoPeer) {
            EXPECT_EQ(view().readText(place::kBuyerName), "before") << "block not cleared";
        }
        std::string text;
        link->GetErrInf(text);
        if (test.result != kSuccess) {
            EXPECT_EQ(text, errorText(test.result));
        }
    }
}

// The current number advances from 00000001 to 00000002 after one print. An empty request fails
// with kEmptyInput and clears both outputs, which start as "x" to show the clearing.
TEST_F(InvoiceProtocol, PrintingIssuesTheCurrentNumberAndAdvancesIt) {
    start();
    std::string code = "x", number = "x", current;
    EXPECT_EQ(link->GetCurInv(current), 1);
    EXPECT_EQ(current, "<InvInfo InvCode=\"3200174130\" InvNo=\"00000001\"/>\r\n");
    EXPECT_EQ(link->PrntInv_GetInvInf(kRequest, code, number), kSuccess);
    EXPECT_EQ(code, "3200174130");
    EXPECT_EQ(number, "00000001");
    EXPECT_EQ(view().readText(place::kPrintedNumber), "00000001");
    link->GetCurInv(current);
    EXPECT_EQ(current, "<InvInfo InvCode=\"3200174130\" InvNo=\"00000002\"/>\r\n");
    ASSERT_EQ(simulator->simulator().issued().size(), 1u);
    EXPECT_EQ(simulator->simulator().issued()[0].buyer[0].second, gbk("张三"));

    EXPECT_EQ(link->PrntInv_GetInvInf("", code, number), kEmptyInput);
    EXPECT_EQ(code, "");
    EXPECT_EQ(number, "");
}

TEST_F(InvoiceProtocol, WithoutAnInvoiceTheSoftwareRefusesAndTheInterfaceIsNotReady) {
    // An empty first number leaves the simulator without an invoice. The interface then reports
    // not ready, a print fails with the software's code 35 and its text, and there is no current
    // invoice.
    start({}, "");
    EXPECT_EQ(link->GetInterfaceState(), 0);
    EXPECT_EQ(link->PrntInv(kRequest), 35);
    std::string text;
    link->GetErrInf(text);
    EXPECT_EQ(text, gbk("无可用发票"));
    EXPECT_EQ(link->GetCurInv(text), 0);
}

// Reversing an invoice before it is issued fails with 238, and reversing it a second time fails
// with 228. Both are codes from the software.
TEST_F(InvoiceProtocol, ReversalsMustNameAnIssuedInvoiceOnce) {
    start();
    EXPECT_EQ(link->PrntInv(reversalOf("3200174130", "00000001")), 238);
    ASSERT_EQ(link->PrntInv(kRequest), kSuccess);
    EXPECT_EQ(link->PrntInv(reversalOf("3200174130", "00000001")), kSuccess);
    EXPECT_EQ(link->PrntInv(reversalOf("3200174130", "00000001")), 228);
}

// The simulator answers with 41 items, but the reply holds 40. Offset 19 is the length of
// "<QueryReturnInfo>\r\n", and the total of 6 comes from 2 × 3.
TEST_F(InvoiceProtocol, QueryRepliesWithTheIssuedInvoiceAndNeverMoreThanFortyItems) {
    Behaviour manyItems;
    manyItems.queryItemCount = 41;
    start(manyItems);
    ASSERT_EQ(link->PrntInv(kRequest), kSuccess);
    ASSERT_EQ(link->RunQuery(queryOf("3200174130", "00000001")), kSuccess);
    std::string reply;
    link->BuildQueryReturnInfo(reply);
    EXPECT_EQ(reply.find("<InvInfo InvCode=\"3200174130\" InvNo=\"00000001\" InvType=\"1\"/>"), 19u) << reply;
    EXPECT_NE(reply.find(gbk("<Item name=\"小麦\" num=\"2\" price=\"3\" cash=\"6\" taxItem=\"1\"")),
              std::string::npos);
    EXPECT_NE(reply.find("<TotalCash total=\"6.0000\"/>"), std::string::npos);
    std::size_t items = 0;
    // The search restarts one byte past each match, so each item is counted once.
    for (auto at = reply.find("<Item "); at != std::string::npos; at = reply.find("<Item ", at + 1))
        ++items;
    EXPECT_EQ(items, 40u);
}

// The simulator answers only after the polls end. The link returns kTimeOut with the state idle,
// and the late answer then moves the state to done and writes the printed number without
// overwriting the kTimeOut in the last-error place.
TEST_F(InvoiceProtocol, ALateAnswerChangesTheIdleStateAfterTheTimeOut) {
    Behaviour late;
    late.late = true;
    start(late);
    EXPECT_EQ(link->PrntInv(kRequest), kTimeOut);
    const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(5));
    while (view().commandState() == kStateIdle && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(view().commandState(), kStateDone);
    EXPECT_EQ(view().readText(place::kPrintedNumber), "00000001");
    EXPECT_EQ(view().readInt(place::kLastError), kTimeOut);
}

// Ready needs a genuine digest, a nonzero peer thread id, a current number, and no print running;
// previewing still counts as ready. A failed check writes no last error.
TEST_F(InvoiceProtocol, InterfaceStateFailsOnEachConditionAndStoresNothing) {
    Behaviour wrongDigest;
    wrongDigest.wrongDigest = true;
    Behaviour threadIdZero;
    threadIdZero.threadIdZero = true;
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::string firstNumber;
        std::uint8_t state;
        int ready;
    } cases[] = {
        {"ready", {}, "00000001", kStateDone, 1},         {"wrong digest", wrongDigest, "00000001", 0, 0},
        {"thread id 0", threadIdZero, "00000001", 0, 0},  {"printing", {}, "00000001", kStatePrint, 0},
        {"previewing", {}, "00000001", kStatePreview, 1}, {"no current number", {}, "", 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        start(test.behaviour, test.firstNumber);
        view().setCommandState(test.state);
        EXPECT_EQ(link->GetInterfaceState(), test.ready);
        EXPECT_EQ(view().readInt(place::kLastError), 0);
    }
}

// Whether a stand-in answers is known by its claim, not by the thread id in the block, which may
// name a living thread of another program once its stand-in has died.
TEST_F(InvoiceProtocol, OnlyALivingStandInKeepsAnotherOut) {
    // keeper keeps the block mapped across both simulators, so the thread id written to it stays
    // in place.
    PrivateIpc::SetUp();
    CInvoiceLink keeper(quickPolls()); // the block stays mapped throughout
    ASSERT_TRUE(keeper.Block());
    const zv::ThreadMessageQueue stranger;
    keeper.Block().writeInt(place::kPeerThreadId, static_cast<std::int32_t>(stranger.threadId()));
    {
        taxsim::SimulatorThread first;
        // A second simulator in the same namespace throws while the first one lives.
        EXPECT_THROW(taxsim::SimulatorThread second, std::runtime_error);
        EXPECT_EQ(keeper.PrntInv(kRequest), kSuccess);
    }
    // Once the first simulator is destroyed, a new one starts even though the block still names
    // the foreign thread.
    taxsim::SimulatorThread next;
    EXPECT_EQ(keeper.PrntInv(kRequest), kSuccess);
}

TEST_F(InvoiceProtocol, AnAnswerInTheFirstPollEndsTheWaitAtOnce) {
    start();
    LinkSettings counted;
    counted.pollCount = 3;
    counted.pollSleep = std::chrono::milliseconds(5);
    int polls = 0;
    // beforePoll runs before each poll. By waiting until the simulator has answered, it makes the
    // first poll see kStateDone, so exactly one poll must occur. The 30 s bound only keeps a
    // broken run from hanging.
    counted.beforePoll = [&] {
        ++polls;
        // The answer is there before the first poll reads the state.
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(30));
        while (view().commandState() != kStateDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // patient maps the same named block as the fixture's link, so view() observes patient's
    // command.
    CInvoiceLink patient(counted);
    EXPECT_EQ(patient.PrntInv(kRequest), kSuccess);
    EXPECT_EQ(polls, 1) << "no second poll";
}

} // namespace

namespace {

TEST_F(InvoiceProtocol, WithoutABlockEveryCommandFailsWith256AndTouchesNothing) {
    PrivateIpc::SetUp();
    // Because the foreign block is only 100 bytes, smaller than the layout, Open refuses it and
    // orphan has no block.
    zv::SharedMemory tooSmall; // held live by another program, smaller than the layout
    ASSERT_TRUE(tooSmall.open(kBlockName, 100));
    CInvoiceLink orphan(quickPolls());
    EXPECT_FALSE(orphan.Block());
    std::string text = "x", code = "x", number = "x";
    // Every command fails with kNoPeer and empties its outputs, which start as "x".
    EXPECT_EQ(orphan.PrntInv(kRequest), kNoPeer);
    EXPECT_EQ(orphan.PreviewInv(kRequest), kNoPeer);
    EXPECT_EQ(orphan.RunQuery(queryOf("1", "2")), kNoPeer);
    EXPECT_EQ(orphan.PrntInv_GetInvInf(kRequest, code, number), kNoPeer);
    EXPECT_EQ(code + number, "");
    EXPECT_EQ(orphan.GetInterfaceState(), 0);
    EXPECT_EQ(orphan.GetCurInv(text), 0);
    EXPECT_EQ(text, "");
    // The print result is still built, with empty attribute values. The error text still reports
    // kNoPeer even without a block to store it in.
    EXPECT_EQ(orphan.GetPrntReturnData(text), 1);
    EXPECT_NE(text.find("InvCode=\"\""), std::string::npos);
    orphan.GetErrInf(text);
    EXPECT_EQ(text, errorText(kNoPeer));
    // The foreign block's 100 bytes stay zero, so nothing was written into it.
    EXPECT_TRUE(std::all_of(tooSmall.data(), tooSmall.data() + 100, [](unsigned char c) { return c == 0; }));
}

} // namespace
