// Tests: a program running under a chosen file name (a copy of /bin/sleep), stopped on destruction.
#pragma once

#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zv::testing {

class RunningProgram {
public:
    explicit RunningProgram(const std::string& fileName) {
        dir_ = std::filesystem::temp_directory_path() /
               ("proc_test_" + std::to_string(getpid()) + "_" + std::to_string(++count_));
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
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    static inline int count_ = 0;
    std::filesystem::path dir_;
    std::filesystem::path path_;
    pid_t pid_ = -1;
};

} // namespace zv::testing
