// capture.cpp -- capture textures that materials ("$framebuffer$.jpg") and interface layers
// ("RT", "GLOW") can show.
#include "render/capture.h"

#include "engine/gl.h"
#include "modules/base/base.h"

// Holds GL textures that receive copies of the frame buffer. The create functions reserve names
// and upload a scratch block; the capture functions then respecify level 0 from the lower-left
// corner of the buffer. Creation must come first, since name 0 would bind GL's default texture.
int32_t frameTextures[8] = {};
int32_t glowTexture = 0;
int32_t glowSize = 8;

namespace {

bool ValidIndex(int i) { return i >= 0 && i < 8; }

void Define(GLuint tex, int w, int h, const void *pixels) {
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, tex);
    // GL's default minifying filter expects mipmaps; with only level 0 defined the texture would
    // be incomplete.
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    qglTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

} // namespace

void CreateFrameTextures() {
    void *block = SYS_MemGet(800 * 600 * 4, " temporary texture data for framebuffer ");
    for (int32_t &name : frameTextures) {
        GLuint t = 0;
        qglEnable(GL_TEXTURE_2D);
        qglGenTextures(1, &t);
        name = static_cast<int32_t>(t);
        Define(t, 800, 600, block);
        // Keeps linear filtering at a border from blending in the opposite edge.
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // GL has taken its own copy by now, so the block is no longer needed.
    SYS_MemFree(&block);
}

void CaptureFrame(int i) {
    if (!ValidIndex(i)) return;
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(frameTextures[i]));
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 800, 600, 0);
}

void CaptureDepth(int i) {
    if (!ValidIndex(i)) return;
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(frameTextures[i]));
    // This redefines the texture's size and format; a later CaptureFrame(i) makes it 800 x 600
    // colour again.
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 0, 0, 512, 512, 0);
}

void CreateGlowTexture() {
    // A size of zero or less becomes 1, so there is always a pixel to allocate and upload.
    int32_t size = glowSize > 0 ? glowSize : 1;
    void *block =
        SYS_MemGet(static_cast<size_t>(size) * size * 4, " temporary texture data for glow ");
    GLuint t = 0;
    qglEnable(GL_TEXTURE_2D);
    qglGenTextures(1, &t);
    glowTexture = static_cast<int32_t>(t);
    Define(t, size, size, block);
    SYS_MemFree(&block);
}

void CaptureGlow() {
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glowTexture));
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, glowSize, glowSize, 0);
}
