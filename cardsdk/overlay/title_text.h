#pragma once

// The title's text renderer: the shared text layer plugs in here. Until one is installed titles cannot
// be rendered and a channel keeps the title it has.

#include <cstdint>
#include <string>

namespace cadrivo {

class TitleTextRenderer {
public:
    virtual ~TitleTextRenderer() = default;
    // Draws the GBK text with its top-left corner at (x, y) in the colour (0x00BBGGRR) into an RGB24
    // picture (rows top-down), "fixedsys" 24 pixels high and 8 wide, without anti-aliasing; pixels
    // outside the picture are not touched. False when the text cannot be drawn.
    virtual bool DrawText(std::uint8_t* rgb, int width, int height, int x, int y, const std::string& gbkText,
                          std::uint32_t colour) = 0;
};

// Null: none.
void SetTitleTextRenderer(TitleTextRenderer* renderer);
TitleTextRenderer* InstalledTitleTextRenderer();

} // namespace cadrivo
