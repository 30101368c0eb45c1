// The network invoicing controls created by ProgID and the simulator behind them.
#include "com/creation.h"
#include "crypto/base64.h"
#include "ipc/testing/private_namespace.h"
#include "netinvoice/TNetInvoiceControls.h"
#include "netinvoice/net_invoice_simulator_thread.h"
#include "netinvoice/net_invoice_wire.h"
#include "testing/child_process.h"
#include "testing/wait_scale.h"

#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn, which passes this process's environment to the child, including the
// registry variables set in SetUpTestSuite.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zv::netinvoice::Refusal;
using zv::netinvoice::ServiceOptions;
using zv::netinvoice::SimulatorThread;

// The controls take and return UTF-16 text, while the test compares UTF-8 text, so strings are
// converted through QString.
std::u16string u16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

std::string u8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

std::string tagValue(const std::string& xml, const std::string& tag) {
    const auto open = xml.find("<" + tag + ">");
    const auto close = xml.find("</" + tag + ">");
    if (open == std::string::npos || close == std::string::npos)
        return "<none>";
    return xml.substr(open + tag.size() + 2, close - open - tag.size() - 2);
}

const std::string kQuery =
    R"(<?xml version="1.0" encoding="UTF-8"?><ROOT><INPUT_CONDITION><PYCODE>JBCL1</PYCODE></INPUT_CONDITION></ROOT>)";

// The defaults form a request the simulator accepts: 12000 × 1.5000 = 18000.00, which equals both
// amount and total.
struct Issue {
    std::string code = "144031900111", number = "00000001", date = "2026-12-14", seller = "张三";
    std::string total = "18000.00", amount = "18000.00", quantity = "12000", price = "1.5000",
                variety = "玉米";
};

std::string issueRequest(const Issue& i) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><ROOT><SG_FP_XX><FPT class="FPT"><PYCODE>JBCL1</PYCODE>)"
           "<KPLX>1</KPLX><XHFBH></XHFBH><XHFMC>" +
           i.seller +
           "</XHFMC><XHFSBH></XHFSBH><XHFDZ>东山县</XHFDZ>"
           "<XHFDH></XHFDH><FP_DM>" +
           i.code + "</FP_DM><FPHM>" + i.number + "</FPHM><KPRQ>" + i.date + "</KPRQ><YFPDM>" + i.code +
           "</YFPDM><YFPHM></YFPHM><KPHJJE>" + i.total +
           "</KPHJJE><SKY>李四</SKY><KPY>李四</KPY><BZ></BZ><XHFYHZH></XHFYHZH><XHFSFZH>370102199001011234</"
           "XHFSFZH>"
           "<FKFYHZH></FKFYHZH><SPLYD></SPLYD><HYFL>批发业</HYFL></FPT>"
           R"(<SPH_JLS class="SPH_JL;" size="1"><SPH_JL><SPHXH>1</SPHXH><SPDM></SPDM><SPMC>)" +
           i.variety + "</SPMC><SPJC></SPJC><SPDJ>" + i.price + "</SPDJ><SPSL>" + i.quantity +
           "</SPSL><SPJE>" + i.amount +
           "</SPJE><GGXH>二等</GGXH><JLDW_DM></JLDW_DM><JLDW_MC>公斤</JLDW_MC><ZDY1></ZDY1><BZ></BZ></SPH_JL>"
           "</SPH_JLS></SG_FP_XX></ROOT>";
}

class NetInvoice : public ::testing::Test {
protected:
    // The folder name includes the pid, so concurrent test runs do not share registries or data.
    // The two variables point the class registries at files in that folder before the library is
    // registered.
    static void SetUpTestSuite() {
        folder = new fs::path(fs::temp_directory_path() / ("netinvoice-" + std::to_string(::getpid())));
        fs::create_directories(*folder);
        ::setenv("ZV_COM_REGISTRY", (*folder / "classes.reg").c_str(), 1);
        ::setenv("ZV_COM_SYSTEM_REGISTRY", (*folder / "none.reg").c_str(), 1);
        ipcNamespace = new zv::testing::PrivateNamespace("netinvoice");
        ASSERT_EQ(zv::com::registerServer(NETINVOICE_LIBRARY), zv::com::S_OK);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
        delete ipcNamespace;
    }

    // The reply XML of one service as a host calls it: pack, call, drop the header, unpack.
    std::string call(const std::string& service, const std::string& request) {
        // The length argument is the decimal size of the trimmed packed text, as
        // ServiceCall::length describes.
        const std::u16string packed = pack.PackRequest(u16(request));
        const std::string length = std::to_string(QString::fromStdU16String(packed).trimmed().size());
        const std::u16string reply = net.CallService(u"1.0", u16(service), u"03", u16(length), packed);
        EXPECT_GE(reply.size(), 16u);
        // The offset is clamped because the EXPECT above does not stop the test, and substr past
        // the end would throw.
        return u8(pack.UnpackReply(reply.substr(std::min<std::size_t>(16, reply.size()))));
    }

    static pid_t startProgram(std::vector<std::string> options) {
        // The program path goes first as argv[0]; argv points into the strings of options, which
        // outlive the posix_spawn call.
        options.insert(options.begin(), NETINVOICE_CLIENT);
        std::vector<char*> argv;
        for (std::string& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, NETINVOICE_CLIENT, nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }
    // The reply of the first call that the started program serves.
    std::string callOnceServing(pid_t pid, const std::string& service, const std::string& request) {
        const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(30));
        std::string reply = call(service, request);
        // A reply of 9999 means the program is not answering yet, so the call is retried. Retrying
        // stops at the deadline, or as soon as waitpid with WNOHANG reports that the child has
        // ended.
        while (tagValue(reply, "JG_DM") == "9999" && std::chrono::steady_clock::now() < deadline &&
               ::waitpid(pid, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reply = call(service, request);
        }
        return reply;
    }
    static void stopProgram(pid_t pid) {
        ::kill(pid, SIGTERM);
        const std::optional<int> status =
            zv::testing::waitForChild(pid, zv::scaledWait(std::chrono::seconds(60)));
        ASSERT_TRUE(status) << "NetInvoiceClient.exe did not end on SIGTERM";
        // A stop by SIGTERM has to end with exit status 0, not by the signal itself.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static inline fs::path* folder = nullptr;
    static inline zv::testing::PrivateNamespace* ipcNamespace = nullptr;
    TPreInvCom pack;
    TNetInvCom net;
};

TEST_F(NetInvoice, PackingIsBase64OfTheUtf8Text) {
    const std::string text = "<ROOT><XHFMC>张三</XHFMC></ROOT>";
    EXPECT_EQ(u8(pack.PackRequest(u16(text))), zv::base64Encode(text));
    // Surrounding blanks and a trailing newline must not change the unpacked text.
    EXPECT_EQ(u8(pack.UnpackReply(u16("  " + zv::base64Encode(text) + "\n"))), text);
}

TEST_F(NetInvoice, WithoutTheSoftwareTheReplySaysSo) {
    // No simulator runs in this test, so the call cannot connect and gets the undelivered reply.
    const std::u16string reply = net.CallService(u"1.0", u"QUERY_CUR_INV_NO", u"03", u"4", u"QUJD");
    ASSERT_GT(reply.size(), 16u);
    EXPECT_EQ(u8(reply.substr(0, 4)), "9999");
    const std::string xml = u8(pack.UnpackReply(reply.substr(16)));
    EXPECT_EQ(tagValue(xml, "JG_DM"), "9999");
    EXPECT_NE(tagValue(xml, "JG_MS").find("NetInvoiceClient.exe"), std::string::npos) << xml;
}

TEST_F(NetInvoice, IssuesAgainstTheCurrentInvoiceAndAdvancesIt) {
    SimulatorThread simulator({.dataDir = *folder / "data"});
    std::string reply = call("QUERY_CUR_INV_NO", kQuery);
    EXPECT_EQ(tagValue(reply, "JG_DM"), "0000");
    EXPECT_EQ(tagValue(reply, "FP_DM"), "144031900111");
    EXPECT_EQ(tagValue(reply, "FPHM"), "00000001");

    reply = call("INVOICE", issueRequest({}));
    EXPECT_EQ(tagValue(reply, "JG_DM"), "0000") << reply;
    EXPECT_EQ(tagValue(reply, "FPHM"), "00000001");
    // The single accepted issue moves the next number from 00000001 to 00000002; both the query
    // and the issue are kept as requests.
    EXPECT_EQ(simulator.service().current().second, "00000002");
    ASSERT_EQ(simulator.service().requests().size(), 2u);
    EXPECT_EQ(simulator.service().requests()[1].service, "INVOICE");
    EXPECT_EQ(simulator.service().requests()[1].text, issueRequest({}));

    // Requests that the software refuses, and the code it gives.
    const std::pair<Issue, const char*> refused[] = {
        {{.number = "00000001"}, "2001"},                       // the number is used already
        {{.number = "00000002", .date = "14.12.2026"}, "1004"}, // date format
        {{.number = "00000002", .seller = ""}, "1005"},
        {{.number = "00000002", .variety = ""}, "1006"},
        {{.number = "00000002", .quantity = "0"}, "1007"},
        {{.number = "00000002", .total = "18000.01"}, "1007"},
        {{.number = "00000002", .price = "1.6000"}, "1008"},
    };
    // Apart from the first, every refused request carries the current number 00000002, so only the
    // changed field causes the refusal. The check at the end shows that no refusal advances the
    // number.
    for (const auto& [issue, code] : refused)
        EXPECT_EQ(tagValue(call("INVOICE", issueRequest(issue)), "JG_DM"), code) << issueRequest(issue);
    EXPECT_EQ(tagValue(call("INVOICE", "<ROOT><SG_FP_XX>"), "JG_DM"), "1001");
    // The length argument says 5, but the packed text "QUJD" has 4 characters, which the simulator
    // answers with 1000.
    const std::u16string wrongLength = net.CallService(u"1.0", u"INVOICE", u"03", u"5", u"QUJD");
    EXPECT_EQ(tagValue(u8(pack.UnpackReply(wrongLength.substr(16))), "JG_DM"), "1000");
    EXPECT_EQ(simulator.service().current().second, "00000002");
}

TEST_F(NetInvoice, ScriptedRefusalAndTheNumberKeptAcrossRuns) {
    const fs::path data = *folder / "kept";
    {
        SimulatorThread simulator({.dataDir = data, .firstNumber = "00000041"});
        // While this refusal is set, INVOICE returns the given code and message instead of
        // issuing.
        simulator.service().refuse("INVOICE", Refusal{"3001", "开票员未登录"});
        const std::string reply = call("INVOICE", issueRequest({.number = "00000041"}));
        EXPECT_EQ(tagValue(reply, "JG_DM"), "3001");
        EXPECT_EQ(tagValue(reply, "JG_MS"), "开票员未登录");
        // Passing nothing lifts the refusal, and the same number 00000041 is then issued.
        simulator.service().refuse("INVOICE", std::nullopt);
        EXPECT_EQ(tagValue(call("INVOICE", issueRequest({.number = "00000041"})), "JG_DM"), "0000");
    }
    // The second simulator uses the same data folder, so it starts from the saved 00000042 rather
    // than firstNumber.
    SimulatorThread again({.dataDir = data, .firstNumber = "00000041"});
    EXPECT_EQ(tagValue(call("QUERY_CUR_INV_NO", kQuery), "FPHM"), "00000042");
    // There are three files: the refused issue, the accepted issue and this query, so refused
    // requests are kept too.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "requests"), fs::directory_iterator()), 3);
}

// NetInvoiceClient.exe answers as the thread does and refuses as its options say.
TEST_F(NetInvoice, TheProgramAnswersUntilItIsStopped) {
    const pid_t pid = startProgram(
        {"--data", (*folder / "program").string(), "--refuse", "QUERY_CUR_INV_NO", "3002", "税盘未连接"});
    const std::string reply = callOnceServing(pid, "QUERY_CUR_INV_NO", kQuery);
    EXPECT_EQ(tagValue(reply, "JG_DM"), "3002");
    EXPECT_EQ(tagValue(reply, "JG_MS"), "税盘未连接");
    stopProgram(pid);
    // Once the program has ended, nothing answers on the socket and the call gets 9999.
    EXPECT_EQ(tagValue(call("QUERY_CUR_INV_NO", kQuery), "JG_DM"), "9999");
}

// Every run adds its requests after those of the runs before and writes over none of them.
TEST_F(NetInvoice, TheProgramKeepsTheRequestsOfEveryRun) {
    const fs::path data = *folder / "restarted";
    // The second request drops the XML declaration, so the two request files can be told apart by
    // content.
    const std::string requests[] = {kQuery, kQuery.substr(kQuery.find("<ROOT>"))};
    for (const std::string& request : requests) {
        const pid_t pid = startProgram({"--data", data.string()});
        EXPECT_EQ(tagValue(callOnceServing(pid, "QUERY_CUR_INV_NO", request), "JG_DM"), "0000");
        stopProgram(pid);
    }
    EXPECT_EQ(contentOf(data / "requests" / "000001-QUERY_CUR_INV_NO.xml"), requests[0]);
    // The second run writes file 000002 and leaves 000001 in place, so the numbering carries over
    // between runs.
    EXPECT_EQ(contentOf(data / "requests" / "000002-QUERY_CUR_INV_NO.xml"), requests[1]);
}

} // namespace
