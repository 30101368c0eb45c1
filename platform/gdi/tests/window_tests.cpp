/*
 * Drives the window registry end to end: creating a window, reading its client rectangle,
 * stretching a small picture into part of the surface with clipping, resizing, and how each call
 * fails once the handle is destroyed.
 */
#include "gdi/window.h"

#include <gtest/gtest.h>

using namespace zv::gdi;

TEST(Window, ClientAreaTakesAScaledPictureClippedToIt) {
    HWND window = CreateWindowHandle(8, 6);
    ASSERT_TRUE(IsWindow(window));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 8);
    EXPECT_EQ(client.bottom, 6);

    // A 2 x 2 picture doubled into the top left and cut at the right edge.
    Surface picture{2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}};
    // The target {6, 0, 10, 4} is 4 x 4, twice the picture, but the client is only 8 wide, so only
    // columns 6 and 7 are written. Pixel (6, 2) maps to source row 2 * 2 / 4 = 1, column 0.
    ASSERT_TRUE(StretchPicture(window, {6, 0, 10, 4}, picture));
    const Surface surface = ReadSurface(window);
    EXPECT_EQ(surface.at(6, 0), 0x0000FFu);
    EXPECT_EQ(surface.at(7, 1), 0x0000FFu);
    EXPECT_EQ(surface.at(6, 2), 0xFF0000u);
    EXPECT_EQ(surface.at(5, 0), 0u);
    EXPECT_EQ(surface.at(7, 4), 0u);

    ASSERT_TRUE(SetClientSize(window, 4, 3));
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 4);
    DestroyWindowHandle(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(GetClientRect(window, &client));
    EXPECT_FALSE(StretchPicture(window, {0, 0, 1, 1}, picture));
    EXPECT_TRUE(ReadSurface(window).pixels.empty());
}
