// The whole chain across processes: comreg registers the control, TaxCom.exe runs as its own
// process, quillary-cli creates the control by its ProgID and prints the sample request.
#include "ipc/process_list.h"
#include "ipc/testing/private_namespace.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode;
    std::string output;
};

Outcome run(const std::string& command) {
    Outcome result{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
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
        char line[512] = {};
        if (std::fgets(line, sizeof line, output_))
            announcement_ = line;
    }
    ~TaxCom() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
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
        ::setenv("QUILLARY_POLL_COUNT", "100", 1);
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

} // namespace
