/*
 * Checks zv::isProcessRunning against copies of /bin/sleep that RunningProgram starts under chosen
 * file names. Each test runs inside its own PrivateNamespace, so programs started by other tests
 * are not counted. The tests expect that letter case in the file name is ignored, that a program
 * is found right after it starts, and that programs in another namespace, in no namespace, or of
 * another user are not found.
 */
#include "ipc/process_list.h"
#include "ipc/testing/private_namespace.h"
#include "ipc/testing/running_program.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

using zv::testing::ProgramOptions;
using zv::testing::RunningProgram;

TEST(ProcessList, FindsAProgramByFileNameIgnoringLetterCase) {
    const zv::testing::PrivateNamespace ns("proclist");
    RunningProgram program("TAXCOM.EXE");
    EXPECT_TRUE(zv::isProcessRunning("TaxCom.exe"));
    EXPECT_TRUE(zv::isProcessRunning("taxcom.exe"));
    // The whole file name must match: "TaxCom" without ".exe" is expected not to be found.
    EXPECT_FALSE(zv::isProcessRunning("TaxCom"));
    EXPECT_FALSE(zv::isProcessRunning("NetInvoiceClient.exe"));
}

// Started means exec has finished: /proc shows the new executable a moment before the environment
// that the search reads the namespace from.
TEST(ProcessList, AStartedProgramShowsItsNamespace) {
    const zv::testing::PrivateNamespace ns("proclist");
    // Twenty starts repeat the race between exec and /proc. Each program is killed and reaped when
    // it leaves scope at the end of its pass.
    for (int start = 0; start < 20; ++start) {
        const RunningProgram program("TaxCom.exe");
        std::ifstream environment("/proc/" + std::to_string(program.pid()) + "/environ", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(environment), {}};
        // The match includes the terminating NUL, so a longer namespace name that merely begins
        // with this one would not pass.
        ASSERT_NE(text.find("ZV_IPC_NAMESPACE=" + ns.name() + '\0'), std::string::npos) << "start " << start;
        EXPECT_TRUE(zv::isProcessRunning("TaxCom.exe"));
    }
}

// Stand-ins of other namespaces and of other users are none of this program's.
TEST(ProcessList, SeesOnlyProgramsOfThisUserAndNamespace) {
    const zv::testing::PrivateNamespace ns("proclist");
    struct Case {
        const char* name;
        ProgramOptions options;
        bool seen;
    };
    // For ipcNamespace, an empty string makes RunningProgram drop ZV_IPC_NAMESPACE from the
    // environment, while std::nullopt keeps the test's own namespace.
    const Case cases[] = {
        {"this namespace", {}, true},
        {"another namespace", {"other", std::nullopt}, false},
        {"the default namespace", {"", std::nullopt}, false},
        {"another user", {std::nullopt, 65534}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setuid to another user needs root, so without root this case is skipped and reported
        // instead of failing.
        if (c.options.user && ::geteuid() != 0) {
            std::printf("another user's program needs root; left out\n");
            continue;
        }
        RunningProgram program("NetInvoiceClient.exe", c.options);
        EXPECT_EQ(zv::isProcessRunning("NetInvoiceClient.exe"), c.seen);
    }
}

} // namespace
