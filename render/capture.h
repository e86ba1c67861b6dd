// capture.h -- frame-buffer capture textures and the glow texture.
#pragma once

#include <cstdint>

// GL name of frame texture i (0..7; 800 x 600), 0 until created or outside the table.
int32_t FrameTexture(int i);
// GL name of the square glow texture, 0 until created.
int32_t GlowTexture();
// Edge length of the glow texture in pixels (8 unless set); takes effect at the next
// CreateGlowTexture or CaptureGlow.
int32_t GlowSize();
void SetGlowSize(int32_t size);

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
