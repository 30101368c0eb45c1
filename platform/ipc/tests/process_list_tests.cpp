#include "ipc/process_list.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts a copy of /bin/sleep under the given file name and stops it on destruction.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& fileName) {
        dir_ = std::filesystem::temp_directory_path() / ("proc_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / fileName;
        std::filesystem::copy_file("/bin/sleep", path_, std::filesystem::copy_options::overwrite_existing);
        pid_ = fork();
        if (pid_ == 0) {
            execl(path_.c_str(), path_.c_str(), "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(100000); // let exec replace the image
    }
    ~RunningProgram() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
    pid_t pid_ = -1;
};

TEST(ProcessList, FindsAProgramByFileNameIgnoringLetterCase) {
    RunningProgram program("TAXCOM.EXE");
    EXPECT_TRUE(zv::isProcessRunning("TaxCom.exe"));
    EXPECT_TRUE(zv::isProcessRunning("taxcom.exe"));
    EXPECT_FALSE(zv::isProcessRunning("TaxCom"));
    EXPECT_FALSE(zv::isProcessRunning("NetInvoiceClient.exe"));
}

} // namespace
