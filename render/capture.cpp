// capture.cpp -- capture textures that materials ("$framebuffer$.jpg") and interface layers
// ("RT", "GLOW") can show.
#include "render/capture.h"

#include "engine/gl.h"
#include "modules/base/base.h"

namespace {

// Shared by every function below. The names stay 0 until the create functions run, and a capture
// made before that binds GL's default texture 0 and copies into it.
struct CaptureState {
    int32_t frameTextures[8] = {};
    int32_t glowTexture = 0;
    int32_t glowSize = 8;
} cs;

bool ValidIndex(int i) { return i >= 0 && i < 8; }

} // namespace

void CreateFrameTextures() {
    // One block serves as source for all eight textures, so it is released only after the loop.
    void *block = SYS_MemGet(800 * 600 * 4, " temporary texture data for framebuffer ");
    for (int32_t &name : cs.frameTextures) {
        qglEnable(GL_TEXTURE_2D);
        name = static_cast<int32_t>(MakeTexture2D(800, 600, 4, GL_RGBA, GL_LINEAR, true, block));
    }
    SYS_MemFree(&block);
}

void CaptureFrame(int i) {
    if (!ValidIndex(i)) return;
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(cs.frameTextures[i]));
    // Respecifies level 0 on each call, so a texture that last held 512 x 512 depth becomes 800 x
    // 600 colour again.
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 800, 600, 0);
}

void CaptureDepth(int i) {
    if (!ValidIndex(i)) return;
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(cs.frameTextures[i]));
    // Replaces the image under the same GL name, so the slot's earlier colour picture is lost.
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 0, 0, 512, 512, 0);
}

void CreateGlowTexture() {
    // A size of 0 or less gives a 1 x 1 texture, while glowSize itself keeps its value.
    int32_t size = cs.glowSize > 0 ? cs.glowSize : 1;
    void *block =
        SYS_MemGet(static_cast<size_t>(size) * size * 4, " temporary texture data for glow ");
    qglEnable(GL_TEXTURE_2D);
    cs.glowTexture =
        static_cast<int32_t>(MakeTexture2D(size, size, 4, GL_RGBA, GL_LINEAR, false, block));
    SYS_MemFree(&block);
}

void CaptureGlow() {
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(cs.glowTexture));
    // Redefines the image at the current glowSize, so a changed size needs no new texture name.
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, cs.glowSize, cs.glowSize, 0);
}

int32_t FrameTexture(int i) { return ValidIndex(i) ? cs.frameTextures[i] : 0; }

int32_t GlowTexture() { return cs.glowTexture; }

int32_t GlowSize() { return cs.glowSize; }

void SetGlowSize(int32_t size) { cs.glowSize = size; }
