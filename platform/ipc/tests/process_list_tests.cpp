#include "ipc/process_list.h"
#include "ipc/testing/running_program.h"

#include <gtest/gtest.h>

namespace {

using zv::testing::RunningProgram;

TEST(ProcessList, FindsAProgramByFileNameIgnoringLetterCase) {
    RunningProgram program("TAXCOM.EXE");
    EXPECT_TRUE(zv::isProcessRunning("TaxCom.exe"));
    EXPECT_TRUE(zv::isProcessRunning("taxcom.exe"));
    EXPECT_FALSE(zv::isProcessRunning("TaxCom"));
    EXPECT_FALSE(zv::isProcessRunning("NetInvoiceClient.exe"));
}

} // namespace
