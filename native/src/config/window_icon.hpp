#pragma once

#include <array>
#include <cstdint>

namespace sanelo::config {

inline constexpr int kWindowIconSize = 16;

// 16 x 16 pixels, RGBA, row after row.
struct RgbaImage {
    std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> rgba{};
    int width = kWindowIconSize;
    int height = kWindowIconSize;
};

// The product's logo: a blue ring on a transparent background, anti-aliased.
RgbaImage windowIcon();

}  // namespace sanelo::config
