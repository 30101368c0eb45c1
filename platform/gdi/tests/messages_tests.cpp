/*
 * Checks that posted messages queue per window in posting order and that peeking without removal
 * leaves the front message in place. It also checks that destroying a window drops its pending
 * messages and refuses new posts.
 */
#include "gdi/messages.h"

#include <gtest/gtest.h>

namespace zv::gdi {
namespace {

TEST(Messages, QueuedPerWindowInOrderAndGoneWithTheWindow) {
    HWND a = CreateWindowHandle(10, 10);
    HWND b = CreateWindowHandle(10, 10);
    EXPECT_TRUE(PostMessage(a, WM_USER + 1, 3, 0));
    EXPECT_TRUE(PostMessage(a, WM_USER + 2, 4, 2));
    EXPECT_TRUE(PostMessage(b, WM_USER + 2, 5, 1));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, a, false));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // This removes the message that was only peeked above, so the next peek gets the second one.
    ASSERT_TRUE(PeekMessage(&msg, a, true));
    ASSERT_TRUE(PeekMessage(&msg, a, true));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_FALSE(PeekMessage(&msg, a, true));
    DestroyWindowHandle(b);
    // b still had one message queued; destroying b takes it away.
    EXPECT_FALSE(PeekMessage(&msg, b, true));
    EXPECT_FALSE(PostMessage(b, WM_USER, 0, 0));
    DestroyWindowHandle(a);
}

} // namespace
} // namespace zv::gdi
