// The three items of an on-screen display (0 text, 1 clock, 2 picture from a BMP file), each
// rendered once into an image in the frame's pixel format and copied or blended into every frame.
#pragma once

#include "tasks/task_skeleton.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sorvalo {

struct OSDItem {
    int kind = 0;
    std::string text; // the text (GBK), or the picture's path
    int fontSize = 0; // tenths of a point
    std::string faceName;
    int x = 0;
    int y = 0;
    COLORREF textColour = 0;
    COLORREF backgroundColour = 0;
    int blend = 0;
    BYTE alpha = 0;
};

// Line 0 is the item's top line.
struct OSDBitmap {
    std::vector<BYTE> pixels;
    int width = 0;
    int height = 0;
    int rowLength = 0;
    int xOffset = 0; // byte offset of the item's x within a frame row
};

class COSDImpl {
public:
    static constexpr int kItems = 3;
    static constexpr int kClock = 1;

    void SetFormat(FrameFormat format) { format_ = format; }
    // The item replaces the slot's, hidden; null empties the slot.
    void SetItem(int index, const OSDItem* item);
    // -1 for an empty slot.
    int EnableItem(int index, int on);
    bool IsEmpty() const;
    // Renders the clock again when it is shown.
    void RefreshClock();
    // Shown items in slot order, clipped to the frame.
    void Draw(BYTE* frame, int height, int stride) const;

    // The text the clock shows now: asctime's form without its line feed.
    static std::string ClockText();

private:
    struct Slot {
        int enabled = 0;
        OSDItem item;
        OSDBitmap image;
        bool blends = false;
    };
    OSDBitmap RenderItem(const OSDItem& item) const;

    std::array<std::optional<Slot>, kItems> slots_;
    FrameFormat format_ = kFrameRgb24;
};

} // namespace sorvalo
