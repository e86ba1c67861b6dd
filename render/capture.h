// capture.h -- frame-buffer capture textures and the glow texture.
#pragma once

#include <cstdint>

// Eight 800 x 600 frame textures (GL names, 0 until created) and the square glow texture.
extern int32_t frameTextures[8];
extern int32_t glowTexture;
// Edge length of the glow texture in pixels (8 unless changed).
extern int32_t glowSize;

// Creates the eight frame textures, 800 x 600 RGBA each.
void CreateFrameTextures();
// Copies the lower-left 800 x 600 of the frame buffer into frame texture i (0..7).
void CaptureFrame(int i);
// Copies the lower-left 512 x 512 of the depth buffer into frame texture i as depth.
void CaptureDepth(int i);
// Creates the glow texture, glowSize x glowSize RGBA.
void CreateGlowTexture();
// Copies the lower-left glowSize x glowSize of the frame buffer into the glow texture.
void CaptureGlow();
