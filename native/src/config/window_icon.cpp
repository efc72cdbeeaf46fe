#include "config/window_icon.hpp"

namespace sanelo::config {
namespace {

// Coverage of each pixel by the ring, from an 8 x 8 grid of samples per pixel; integer
// arithmetic so the image is a compile-time constant.
constexpr RgbaImage makeRing() {
    RgbaImage image;
    constexpr int kSamples = 8;
    constexpr int kScale = kWindowIconSize * kSamples;  // sample units across the icon
    constexpr int kCentre = kScale;                     // doubled coordinates: centre at 2*8*8
    constexpr int kOuter = 2 * 7 * kSamples;            // radii in doubled sample units
    constexpr int kInner = 2 * 4 * kSamples + kSamples;
    for (int py = 0; py < kWindowIconSize; ++py) {
        for (int px = 0; px < kWindowIconSize; ++px) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    int x = 2 * (px * kSamples + sx) + 1 - kCentre;
                    int y = 2 * (py * kSamples + sy) + 1 - kCentre;
                    int d2 = x * x + y * y;
                    if (d2 <= kOuter * kOuter && d2 >= kInner * kInner) ++covered;
                }
            }
            auto* p = &image.rgba[static_cast<std::size_t>((py * kWindowIconSize + px) * 4)];
            p[0] = 0x1a;
            p[1] = 0x6f;
            p[2] = 0xd8;
            p[3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    }
    return image;
}

constexpr RgbaImage kRing = makeRing();

}  // namespace

RgbaImage windowIcon() { return kRing; }

}  // namespace sanelo::config
