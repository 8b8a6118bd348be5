/*
 * Merges a page's images into at most one bit map per ink colour. For each colour it first finds
 * the area and the finest grid its images need, then coarsens the grid if the map would be too
 * large, and last paints every dot as a block of grid cells. Dots are combined with OR, so the
 * order of the images does not matter.
 */
#include "render/ComposeImages.h"

#include <algorithm>
#include <cmath>

namespace render {

std::vector<BitImage> ComposeImages(const std::vector<BitImage>& images)
{
    std::vector<BitImage> canvases;
    // Relies on Green being the last InkColour; the results come in the order of that enum.
    for (int colourIndex = 0; colourIndex <= int(InkColour::Green); ++colourIndex) {
        const InkColour colour = InkColour(colourIndex);
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9, gridX = 0, gridY = 0;
        for (const BitImage& image : images) {
            if (image.colour != colour || image.widthDots == 0 || image.heightDots == 0)
                continue;
            left = std::min(left, image.xIn);
            top = std::min(top, image.topIn);
            right = std::max(right, image.xIn + image.widthDots / image.dotsPerInchX);
            // The last row ends one dot height, not one row pitch, below its top.
            bottom = std::max(bottom, image.topIn + (image.heightDots - 1) / image.dotsPerInchY + image.dotHeightIn);
            gridX = std::max(gridX, image.dotsPerInchX);
            // The dot height sets the vertical grid, as interleaved passes have dots shorter than
            // their row pitch.
            gridY = std::max(gridY, 1 / image.dotHeightIn);
        }
        // No image of this colour had any dots, so the bounds still hold their start values.
        if (gridX == 0)
            continue;
        gridX = std::min(gridX, 1440.0);
        gridY = std::min(gridY, 1440.0);
        auto canvasBytes = [&] {
            return std::size_t(std::ceil((right - left) * gridX / 8) + 1)
                * std::size_t(std::ceil((bottom - top) * gridY) + 1);
        };
        // The estimate rounds up and adds one each way. An area of 8.5 by 22 in at 1440 needs
        // about 48.5 million bytes, over the limit; halving both grids to 720 brings it to about
        // 12.1 million.
        while (canvasBytes() > MaxCanvasBytes) {
            gridX /= 2;
            gridY /= 2;
        }
        BitImage canvas;
        canvas.xIn = left;
        canvas.topIn = top;
        canvas.dotsPerInchX = gridX;
        canvas.dotsPerInchY = gridY;
        canvas.dotHeightIn = 1 / gridY;
        canvas.colour = colour;
        canvas.widthDots = std::max(1, int(std::lround((right - left) * gridX)));
        canvas.heightDots = std::max(1, int(std::lround((bottom - top) * gridY)));
        const int bytesPerRow = canvas.BytesPerRow();
        canvas.bits.assign(std::size_t(bytesPerRow) * canvas.heightDots, 0);

        for (const BitImage& image : images) {
            if (image.colour != colour || image.widthDots == 0 || image.heightDots == 0)
                continue;
            // Where each column and row of the image lands on the grid.
            std::vector<int> columnFrom(image.widthDots + 1);
            // Neighbouring columns share an edge, so rounding opens no gap between them. At 60
            // dots per inch on a grid of 120, column 3 covers cells 6 and 7.
            for (int c = 0; c <= image.widthDots; ++c)
                columnFrom[c] = std::clamp(int(std::lround((image.xIn - left + c / image.dotsPerInchX) * gridX)), 0,
                                           canvas.widthDots);
            for (int r = 0; r < image.heightDots; ++r) {
                const double rowTop = image.topIn - top + r / image.dotsPerInchY;
                const int rowFrom = std::clamp(int(std::lround(rowTop * gridY)), 0, canvas.heightDots - 1);
                // At least one grid row is painted, however short the dot; rowFrom stops one short
                // of the height so that this range is valid.
                const int rowTo =
                    std::clamp(int(std::lround((rowTop + image.dotHeightIn) * gridY)), rowFrom + 1, canvas.heightDots);
                const std::uint8_t* source = &image.bits[std::size_t(r) * image.BytesPerRow()];
                for (int c = 0; c < image.widthDots; ++c) {
                    if (!((source[c / 8] >> (7 - c % 8)) & 1))
                        continue;
                    const int columnTo = std::max(columnFrom[c + 1], columnFrom[c] + 1);
                    for (int y = rowFrom; y < rowTo; ++y) {
                        std::uint8_t* row = &canvas.bits[std::size_t(y) * bytesPerRow];
                        for (int x = columnFrom[c]; x < std::min(columnTo, canvas.widthDots); ++x)
                            row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                    }
                }
            }
        }
        canvases.push_back(std::move(canvas));
    }
    return canvases;
}

} // namespace render
