// Hosts in processes of their own over the default simulated card: the shared block while a process
// holds it, after it left or died, and start-up failures.

#include "testing/child_process.h"
#include "testing/wait_scale.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The test process's pid makes this name unique to a run. Peers receive it as CADRIVO_INSTANCE,
// and it also names their error files.
const std::string kInstance = "processes-" + std::to_string(getpid());

std::string BlockName() {
    // The shared-memory name expected for this user and instance. BlockExists looks for it under
    // /dev/shm, where Linux shows POSIX shared memory objects.
    return "/cadrivo-" + std::to_string(getuid()) + "-" + kInstance;
}

bool BlockExists() {
    return fs::exists("/dev/shm" + BlockName());
}

// A host process running the peer's calls (see peer_host.cpp); `config` is its CARDSIM_CONFIG, none
// when empty.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& calls, const std::string& config = "") {
        static int count = 0;
        // The static counter gives each peer of the run its own error file.
        errors_ = fs::temp_directory_path() / (kInstance + "-" + std::to_string(++count) + ".err");
        // Everything is made before the fork: the child only rewires its descriptors and runs the peer.
        std::vector<std::string> arguments{CADRIVO_PEER};
        arguments.insert(arguments.end(), calls.begin(), calls.end());
        std::vector<std::string> environment{"CADRIVO_INSTANCE=" + kInstance,
                                             "CADRIVO_LOG_MARKER=/nonexistent/ShowMsg.nvc",
                                             "ZV_AUDIO_OUTPUT=null"};
        if (!config.empty()) {
            environment.push_back("CARDSIM_CONFIG=" + config);
        }
        // The parent's environment is passed on without the four variables set above, so the
        // test's values win and an inherited CARDSIM_CONFIG is dropped when `config` is empty.
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('='));
            if (name != "CADRIVO_INSTANCE" && name != "CADRIVO_LOG_MARKER" && name != "ZV_AUDIO_OUTPUT" &&
                name != "CARDSIM_CONFIG") {
                environment.push_back(text);
            }
        }
        // The pointers point into `arguments` and `environment`, which live until the end of the
        // constructor and so outlive the fork and execve.
        const auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> list;
            for (std::string& text : texts) {
                list.push_back(text.data());
            }
            list.push_back(nullptr);
            return list;
        };
        const std::vector<char*> argv = pointers(arguments);
        const std::vector<char*> envp = pointers(environment);
        // Every descriptor is opened close-on-exec. dup2 clears that flag on its copy, so the peer
        // keeps only its standard input, output and error.
        const int err = open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int in[2], out[2];
        if (err < 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, standard input and output become the pipes and standard error becomes
            // the file. Exit code 127 marks a failed exec.
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execve(CADRIVO_PEER, argv.data(), envp.data());
            _exit(127);
        }
        // The parent closes the child's ends, so fgets reports end of file once the peer exits.
        // input_ is kept open so that closing it ends a "hold".
        close(err);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = fdopen(out[0], "r");
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        if (pid_ > 0) {
            // A peer that was never waited for is killed and reaped here, so no child outlives its
            // Peer.
            Kill();
        }
        if (output_ != nullptr) {
            std::fclose(output_);
        }
        fs::remove(errors_);
    }

    // The next result, "<call>=<result>"; empty once the peer ended.
    std::string Line() {
        char line[256];
        // fgets blocks until the peer prints a line or exits, and keeps at most 255 characters of
        // a line.
        if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) {
            return {};
        }
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    // Closes its input, waits for its end and gives the results not yet read, separated by spaces.
    std::string Finish() {
        close(input_);
        std::string all;
        // Each result line has the form "<call>=<result>" and is never empty, so an empty line can
        // only mean end of file.
        for (std::string line = Line(); !line.empty(); line = Line()) {
            all += (all.empty() ? "" : " ") + line;
        }
        Wait();
        return all;
    }
    void Kill() {
        kill(pid_, SIGKILL);
        Wait();
    }
    std::string Errors() const {
        std::ostringstream text;
        text << std::ifstream(errors_).rdbuf();
        return text.str();
    }

private:
    void Wait() {
        // Input is closed before waiting, so a peer in "hold" sees end of file and can finish. The
        // wait is bounded by 60 s, scaled.
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (!zv::testing::waitForChild(pid_, zv::scaledWait(std::chrono::milliseconds(60000))))
            ADD_FAILURE() << "the peer did not end";
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    fs::path errors_;
};

class Processes : public testing::Test {
protected:
    // The test removes what its peers made, whichever of them ended last.
    void TearDown() override { shm_unlink(BlockName().c_str()); }
};

TEST_F(Processes, ALaterProcessMeetsAFreshBlock) {
    // Finish has already reaped the temporary peer, so its destructor kills nothing.
    EXPECT_EQ(Peer({"init", "start", "channels", "release"}).Finish(), "init=0 start=0 channels=4 release=0");
    EXPECT_FALSE(BlockExists()) << "the last process to leave removes the block";
    // Nothing of the released card's counts: no card before initialising, no channel before counting.
    EXPECT_EQ(Peer({"cards", "init", "start", "open:2", "channels", "open:2", "release"}).Finish(),
              "cards=0 init=0 start=0 open:2=7 channels=4 open:2=0 release=0");
    EXPECT_FALSE(BlockExists());
}

TEST_F(Processes, TheBlockIsSharedWhileHeldAndClearedAfterItsHolderDied) {
    Peer holder({"init", "start", "channels", "hold"});
    for (const char* result : {"init=0", "start=0", "channels=4"}) {
        ASSERT_EQ(holder.Line(), result);
    }
    // While the holder lives, a second process sees one card before it initialises, and its init
    // answers 15.
    EXPECT_EQ(Peer({"cards", "init"}).Finish(), "cards=1 init=15");
    holder.Kill();
    EXPECT_TRUE(BlockExists()) << "a killed holder cannot remove it";
    // After the killed holder, a new process sees no card and starts normally; its release then
    // removes the block, as checked below.
    EXPECT_EQ(Peer({"cards", "init", "start", "open:2", "release"}).Finish(),
              "cards=0 init=0 start=0 open:2=7 release=0");
    EXPECT_FALSE(BlockExists());
}

TEST_F(Processes, StartUpFailuresAnswerTwoAndSayWhy) {
    const fs::path bogus = fs::temp_directory_path() / (kInstance + "-bogus.cfg");
    std::ofstream(bogus) << "bogus line\n";
    const struct {
        const char* name;
        std::string config;
        std::vector<std::string> calls;
        const char* results;
        const char* told;
    } cases[] = {
        {"malformed configuration", bogus.string(), {"init", "init"}, "init=2 init=2", "bogus line"},
        {"missing configuration", "/nonexistent/cards.cfg", {"init"}, "init=2", "/nonexistent/cards.cfg"},
        {"frames that cannot be kept",
         "",
         {"init:65535x65535", "init", "release"},
         "init:65535x65535=2 init=0 release=0",
         "65535 x 65535"},
    };
    // Each case expects 2 from the failing init and its reason on standard error. The last case
    // also shows that a later init in the same process succeeds.
    for (const auto& c : cases) {
        Peer peer(c.calls, c.config);
        EXPECT_EQ(peer.Finish(), c.results) << c.name;
        EXPECT_NE(peer.Errors().find(c.told), std::string::npos) << c.name << ": " << peer.Errors();
    }
    fs::remove(bogus);
}

} // namespace
