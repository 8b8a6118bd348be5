#pragma once
// One page's bit images laid onto one bit map per ink colour, on a grid
// fine enough for every image on it: passes printed over each other (a
// 9-pin printer's odd and even columns, interleaved rows) merge as the
// printer's dots would, and a page becomes one picture instead of hundreds of
// strips. A plain function: any thread.

#include "render/Page.h"

#include <vector>

namespace render {

// The largest bit map made, in bytes: a finer grid is coarsened to fit.
constexpr std::size_t MaxCanvasBytes = 32u << 20;

// Each result is a BitImage whose dots are dotsPerInchX by dotsPerInchY,
// dotHeightIn one row.
std::vector<BitImage> ComposeImages(const std::vector<BitImage>& images);

} // namespace render
