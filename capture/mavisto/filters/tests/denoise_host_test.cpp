/*
 * Checks that a DenoiseHost with a value set stops silently after Start, but writes one error line
 * to standard error when stopped without being started.
 */
#include "kernels/adaptive_noise.h"

#include <gtest/gtest.h>

namespace {

TEST(DenoiseHost, StopsQuietlyOnlyWhenStarted) {
    struct Case {
        bool start;
        const char* text;
    };
    for (const Case c : {Case{true, ""}, Case{false, "denoise cannot stop string.\n"}}) {
        mavisto::DenoiseHost host;
        host.SetValue(35);
        if (c.start)
            host.Start();
        ::testing::internal::CaptureStderr();
        host.Stop();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text) << c.start;
    }
}

} // namespace
