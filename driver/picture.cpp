// picture.cpp -- averaging drawn frames into output frames, with bars around the picture.
#include "driver/picture.h"

#include <algorithm>
#include <cmath>

namespace {

// The whole number nearest `exact` with the parity of `side`, so that side - result splits
// into two equal bars; never more than side.
int SameParityNearest(double exact, int side) {
    // The low bit of side is what the result must share: 0 for an even side, 1 for an odd one.
    int parity = side & 1;
    // Moves from parity in steps of 2, so n keeps the parity: exact 1440 with side 1919 gives 1 +
    // 2 * 720 = 1441, which leaves bars of 239.
    int n = parity + 2 * static_cast<int>(std::floor((exact - parity) / 2 + 0.5));
    return std::clamp(n, 1, side);
}

} // namespace

PictureLayout FitPicture(int width, int height) {
    PictureLayout l;
    l.outW = width;
    l.outH = height;
    // Compares width / height with 4 / 3 by cross-multiplying in 64 bits, free of rounding.
    // 1920x1080 gives 5760 >= 4320, so the picture takes the full height, is 1440 wide and starts
    // at x = 240.
    if (static_cast<int64_t>(width) * 3 >= static_cast<int64_t>(height) * 4) {
        l.h = height;
        l.w = SameParityNearest(height * 4.0 / 3.0, width);
    } else {
        l.w = width;
        l.h = SameParityNearest(width * 3.0 / 4.0, height);
    }
    l.x = (width - l.w) / 2;
    l.y = (height - l.h) / 2;
    return l;
}

int DrawWidth(const PictureLayout &l) { return l.w * l.ssaa; }
int DrawHeight(const PictureLayout &l) { return l.h * l.ssaa; }

PictureLayout WholePicture(int width, int height) {
    PictureLayout l;
    l.outW = l.w = width;
    l.outH = l.h = height;
    return l;
}

bool PassesThrough(const PictureLayout &l) {
    // Judges the layout alone. A caller that averages several sub-frames still needs PictureAdd
    // and PictureTake even when this is true.
    return l.ssaa == 1 && l.x == 0 && l.y == 0 && l.w == l.outW && l.h == l.outH;
}

void PictureAdd(PictureSum &s, const PictureLayout &l, const uint8_t *drawn) {
    const size_t pictureValues = static_cast<size_t>(l.w) * l.h * 3;
    // Allocates on the first frame or after a change of picture size; otherwise the frame adds to
    // the sums already there.
    if (s.sum.size() != pictureValues) s.sum.assign(pictureValues, 0);
    const int n = l.ssaa, drawW = DrawWidth(l), drawH = DrawHeight(l);
    for (int row = 0; row < drawH; ++row) {
        const uint8_t *src = drawn + static_cast<size_t>(row) * drawW * 3;
        // Dividing by n sends n drawn rows to one picture row: at ssaa 2, drawn rows 0 and 1 both
        // add to row 0.
        uint32_t *dst = s.sum.data() + static_cast<size_t>(row / n) * l.w * 3;
        for (int px = 0; px < l.w; ++px, dst += 3)
            for (int dx = 0; dx < n; ++dx, src += 3) {
                dst[0] += src[0];
                dst[1] += src[1];
                dst[2] += src[2];
            }
    }
    ++s.frames;
}

void PictureTake(PictureSum &s, const PictureLayout &l, std::vector<uint8_t> &out) {
    out.assign(static_cast<size_t>(l.outW) * l.outH * 3, 0);
    // One sum holds ssaa * ssaa samples per frame, so ssaa 2 over 4 frames divides by 16. The max
    // keeps the divisor above zero when no frame was added.
    const uint32_t div = static_cast<uint32_t>(l.ssaa * l.ssaa * std::max(s.frames, 1));
    if (s.sum.size() == static_cast<size_t>(l.w) * l.h * 3) {
        for (int py = 0; py < l.h; ++py) {
            const uint32_t *src = s.sum.data() + static_cast<size_t>(py) * l.w * 3;
            uint8_t *dst = out.data() + (static_cast<size_t>(l.y + py) * l.outW + l.x) * 3;
            // Adding half the divisor rounds to nearest: with div 16, a sum of 104 (6.5) gives 7
            // and 100 (6.25) gives 6.
            for (int i = 0; i < l.w * 3; ++i)
                dst[i] = static_cast<uint8_t>((src[i] + div / 2) / div);
        }
    }
    // Zeroes the sums but keeps their size, so the next PictureAdd needs no new allocation.
    std::fill(s.sum.begin(), s.sum.end(), 0);
    s.frames = 0;
}
