// The whole chain across processes: comreg registers the control, TaxCom.exe runs as its own
// process, quillary-cli creates the control by its ProgID and prints the sample request.
#include "ipc/process_list.h"
#include "ipc/testing/private_namespace.h"
#include "link/InvoiceLink.h"
#include "testing/child_process.h"
#include "testing/wait_scale.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode;
    std::string output;
};

// A command that has not ended after two minutes hangs: it is killed and fails.
Outcome run(const std::string& command) {
    Outcome result{-1, {}};
    FILE* pipe = ::popen(("timeout -k 10 120 " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        result.output += buffer.data();
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// TaxCom.exe as a process of its own, ready once it has announced itself.
class TaxCom {
public:
    explicit TaxCom(std::vector<std::string> options) {
        int output[2];
        if (::pipe(output) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        options.insert(options.begin(), TAXCOM);
        std::vector<char*> argv;
        for (std::string& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TAXCOM, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        output_ = ::fdopen(output[0], "r");
        std::setvbuf(output_, nullptr, _IONBF, 0); // no line read ahead of the polls
        // Up to its ready line: what it says before that belongs to its start.
        pollfd announcing{output[0], POLLIN, 0};
        char line[512] = {};
        while (announcement_.find("ready") == std::string::npos && ::poll(&announcing, 1, 120'000) == 1 &&
               std::fgets(line, sizeof line, output_))
            announcement_ += line;
    }
    ~TaxCom() { stop(); }
    void stop(int signal = SIGTERM) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        if (!zv::testing::waitForChild(pid_, std::chrono::minutes(2)))
            ADD_FAILURE() << "TaxCom.exe did not end on signal " << signal;
        std::fclose(output_);
        pid_ = -1;
    }
    const std::string& announcement() const { return announcement_; }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string announcement_;
};

class QuillaryCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quillarycli" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("ZV_COM_REGISTRY", (dir / "classes.reg").c_str(), 1);
        ::setenv("ZV_COM_SYSTEM_REGISTRY", (dir / "none.reg").c_str(), 1);
        // TaxCom.exe is a process of its own: room for its answer on a loaded machine (polling ends at it).
        ::setenv("QUILLARY_POLL_COUNT", std::to_string(zv::scaledWait(400)).c_str(), 1);
        ::setenv("QUILLARY_POLL_SLEEP_MS", "5", 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    zv::testing::PrivateNamespace ns{"quillarycli"};
    fs::path dir;
    const std::string cli = QUILLARY_CLI;
    const std::string sample = std::string(SOURCE_DIR) + "/sample-request.xml";
};

TEST_F(QuillaryCli, PrintsTheSampleThroughTaxComAndReportsFailures) {
    Outcome unregistered = run(cli + " getcur");
    EXPECT_EQ(unregistered.exitCode, 3);
    EXPECT_NE(unregistered.output.find("not registered"), std::string::npos) << unregistered.output;

    ASSERT_EQ(run(std::string(COMREG) + " register " + QUILLARY_LIBRARY).exitCode, 0);
    EXPECT_FALSE(zv::isProcessRunning("TaxCom.exe")) << "another TaxCom.exe is running";
    {
        TaxCom foreign({"--ns", ns.name() + "-other", "--out", (dir / "other").string()});
        ASSERT_NE(foreign.announcement().find("ready"), std::string::npos);
        EXPECT_FALSE(zv::isProcessRunning("TaxCom.exe")) << "one of another namespace";
        foreign.stop();
        zv::testing::PrivateNamespace::removeLeftovers(ns.name() + "-other");
    }
    {
        TaxCom taxcom({"--out", (dir / "out").string()});
        ASSERT_NE(taxcom.announcement().find("ready"), std::string::npos);
        EXPECT_TRUE(zv::isProcessRunning("TaxCom.exe"));
        // A second one in the namespace leaves the exchange to the one that answers.
        const Outcome second = run(std::string(TAXCOM) + " --out " + (dir / "second").string());
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_NE(second.output.find("another tax software answers"), std::string::npos) << second.output;

        const Outcome printed = run(cli + " print " + sample);
        EXPECT_EQ(printed.exitCode, 0) << printed.output;
        EXPECT_NE(printed.output.find("result 0"), std::string::npos) << printed.output;
        EXPECT_NE(printed.output.find("InvNo=\"00000001\""), std::string::npos) << printed.output;
        EXPECT_TRUE(fs::exists(dir / "out" / "3200174130-00000001.json"));
        EXPECT_TRUE(fs::exists(dir / "out" / "3200174130-00000001.txt"));
        const Outcome current = run(cli + " getcur");
        EXPECT_NE(current.output.find("InvNo=\"00000002\""), std::string::npos) << current.output;

        const Outcome missing = run(cli + " print " + (dir / "missing.xml").string());
        EXPECT_EQ(missing.exitCode, 2);
        EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
        taxcom.stop();
        EXPECT_FALSE(zv::isProcessRunning("TaxCom.exe"));
    }
    TaxCom failing({"--fail", "35", "--out", (dir / "out").string()});
    const Outcome refused = run(cli + " print " + sample);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("result 35"), std::string::npos) << refused.output;
    EXPECT_NE(run(cli + " errinf").output.find("无可用发票"), std::string::npos);
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// TaxCom.exe keeps its number and its invoices in its folder: after a crash it goes on from them,
// writes over no invoice, and voids an invoice it issued before.
TEST_F(QuillaryCli, TaxComGoesOnFromItsFolderAfterARestart) {
    ASSERT_EQ(run(std::string(COMREG) + " register " + QUILLARY_LIBRARY).exitCode, 0);
    const fs::path out = dir / "out";
    const fs::path first = out / "3200174130-00001234";
    std::string firstRecord, firstRendering;
    {
        TaxCom taxcom({"--out", out.string(), "--number", "1234"});
        const Outcome printed = run(cli + " print " + sample);
        EXPECT_NE(printed.output.find("InvNo=\"00001234\""), std::string::npos) << printed.output;
        firstRecord = contentOf(first.string() + ".json");
        firstRendering = contentOf(first.string() + ".txt");
        ASSERT_NE(firstRecord.find("\"number\": \"00001234\""), std::string::npos) << firstRecord;
        taxcom.stop(SIGKILL);
    }
    TaxCom taxcom({"--out", out.string(), "--number", "1234"});
    EXPECT_NE(taxcom.announcement().find("next number 00001235"), std::string::npos) << taxcom.announcement();
    const Outcome second = run(cli + " print " + sample);
    EXPECT_NE(second.output.find("InvNo=\"00001235\""), std::string::npos) << second.output;
    EXPECT_TRUE(fs::exists(out / "3200174130-00001235.json"));

    std::ofstream(dir / "void.xml")
        << R"(<?xml version="1.0" encoding="UTF-8"?><InvInfo><Version>1.00000</Version><InvType>2</InvType>)"
           R"(<PayClient Name="张建国"/><fadeInv InvCode="3200174130" InvNo="00001234"/>)"
           R"(<Item name="小麦" num="34.560" price="2" cash="69.12" taxItem="1"/></InvInfo>)";
    const Outcome voided = run(cli + " print " + (dir / "void.xml").string());
    EXPECT_EQ(voided.exitCode, 0) << voided.output;
    EXPECT_NE(voided.output.find("InvNo=\"00001236\""), std::string::npos) << voided.output;
    const Outcome again = run(cli + " print " + (dir / "void.xml").string());
    EXPECT_NE(again.output.find("result 228"), std::string::npos) << again.output;

    EXPECT_EQ(contentOf(first.string() + ".json"), firstRecord);
    EXPECT_EQ(contentOf(first.string() + ".txt"), firstRendering);
}

// True once condition holds, false when it does not within the limit.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The program that prints, as a process of its own; its output is dropped.
pid_t startPrinting(const std::string& cli, const std::string& request) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string print = "print", file = request;
    char* argv[] = {const_cast<char*>(cli.c_str()), print.data(), file.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A TaxCom.exe killed in the middle of an invoice while this test keeps the exchange block: the next
// one answers the command left waiting (done when the killed one had kept its invoice, which the
// printed places then show, else failed with 57), shows the current and last printed invoice as its
// folder keeps them, and issues the next invoice, whether the program that printed still waits or was
// killed too.
TEST_F(QuillaryCli, ANewTaxComTakesOverFromOneKilledMidInvoice) {
    ASSERT_EQ(run(std::string(COMREG) + " register " + QUILLARY_LIBRARY).exitCode, 0);
    // A printing program waits until it is answered or killed.
    ::setenv("QUILLARY_POLL_COUNT", std::to_string(zv::scaledWait(4000)).c_str(), 1);
    const std::string request =
        R"(<InvInfo><InvType>1</InvType><PayClient Name="a"/><Item name="b" num="2" price="3" cash="6"/></InvInfo>)";
    const struct {
        const char* name;
        const char* dying; // how the killed one behaves
        bool keepsInvoice; // it dies once it has kept invoice 00000008
        bool programWaits; // the program that printed is still waiting, or killed too
        std::string lastPrinted, current;
        int answer; // to the command left waiting
    } cases[] = {
        {"killed-before-issuing", "--silent", false, false, "00000007", "00000008", 57},
        {"killed-before-issuing-while-waited", "--silent", false, true, "00000007", "00000008", 57},
        {"killed-after-issuing", "--stall-after-issue", true, true, "00000008", "00000009", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = (dir / c.name).string();
        CInvoiceLink link(invoice::LinkSettings::fromEnvironment());
        ASSERT_TRUE(link.Block());
        {
            TaxCom first({"--out", out, "--number", "7"});
            ASSERT_EQ(link.PrntInv(request), 0);
        }
        TaxCom dying({"--out", out, c.dying});
        ASSERT_NE(dying.announcement().find("ready"), std::string::npos) << dying.announcement();
        std::future<int> waiting;
        pid_t printing = -1;
        if (c.programWaits)
            waiting = std::async(std::launch::async, [&] { return link.PrntInv(request); });
        else
            ASSERT_GT(printing = startPrinting(cli, sample), 0);
        const bool midway = waitFor(
            [&] {
                return c.keepsInvoice ? fs::exists(out + "/3200174130-00000008.json")
                                      : link.Block().commandState() == invoice::kStatePrint;
            },
            zv::scaledWait(std::chrono::seconds(60)));
        ASSERT_TRUE(midway);
        dying.stop(SIGKILL);
        if (printing > 0) {
            ::kill(printing, SIGKILL);
            zv::testing::waitForChild(printing, std::chrono::minutes(2));
        }

        TaxCom next({"--out", out});
        EXPECT_NE(next.announcement().find("next number " + c.current), std::string::npos)
            << next.announcement();
        if (waiting.valid()) {
            EXPECT_EQ(waiting.get(), c.answer);
        }
        if (c.answer == 57) {
            EXPECT_NE(run(cli + " errinf").output.find("等待超时退出"), std::string::npos);
        }
        const Outcome printed = run(cli + " result");
        EXPECT_NE(printed.output.find("InvNo=\"" + c.lastPrinted + "\""), std::string::npos)
            << printed.output;
        const Outcome current = run(cli + " getcur");
        EXPECT_NE(current.output.find("InvNo=\"" + c.current + "\""), std::string::npos) << current.output;
        const Outcome issued = run(cli + " print " + sample);
        EXPECT_EQ(issued.exitCode, 0) << issued.output;
        EXPECT_NE(issued.output.find("InvNo=\"" + c.current + "\""), std::string::npos) << issued.output;
    }
}

} // namespace
