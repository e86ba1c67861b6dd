// offscreen.h -- a frame buffer object to draw the show into at a size of its own, for
// offline runs whose frames are not the window's.
#pragma once

#include <cstdint>
#include <string>

struct OffscreenTarget {
    uint32_t fbo = 0, color = 0, depthStencil = 0;
    int width = 0, height = 0;
};

// Makes a width x height target with colour, depth and stencil, binds it for drawing and
// reading and sets the viewport to it. False, with the reason in error, when the GL has no
// frame buffer objects or cannot draw, or hold a texture, that large.
bool OffscreenStart(OffscreenTarget &t, int width, int height, std::string &error);
// Binds the window again and frees the target.
void OffscreenStop(OffscreenTarget &t);
