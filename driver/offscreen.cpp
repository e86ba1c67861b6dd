// offscreen.cpp -- the offline runs' frame buffer object.
#include "driver/offscreen.h"

#include <algorithm>

#include "engine/gl.h"

namespace {

bool FramebufferObjects() {
    return qglGenFramebuffers && qglBindFramebuffer && qglDeleteFramebuffers &&
           qglGenRenderbuffers && qglBindRenderbuffer && qglDeleteRenderbuffers &&
           qglRenderbufferStorage && qglFramebufferRenderbuffer && qglCheckFramebufferStatus;
}

// The largest side the GL draws at: its render buffers, viewports and textures (the
// render targets copy whole frames into textures of the drawing's size).
void Limits(int &maxW, int &maxH) {
    GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
    qglGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    qglGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    qglGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    maxW = std::min({renderbuffer, texture, viewport[0]});
    maxH = std::min({renderbuffer, texture, viewport[1]});
}

// True when a texture of that size can be made (the GL may refuse it for memory).
bool TextureFits(int width, int height) {
    while (qglGetError() != GL_NO_ERROR) {
    }
    GLuint t = MakeTexture2D(width, height, GL_RGBA, GL_RGBA, GL_LINEAR, false, nullptr);
    bool ok = qglGetError() == GL_NO_ERROR;
    qglBindTexture(GL_TEXTURE_2D, 0);
    qglDeleteTextures(1, &t);
    return ok;
}

} // namespace

bool OffscreenStart(OffscreenTarget &t, int width, int height, std::string &error) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!FramebufferObjects()) {
        error = "this GL cannot draw off screen (no GL_ARB_framebuffer_object) at " + size;
        return false;
    }
    int maxW = 0, maxH = 0;
    Limits(maxW, maxH);
    if (width > maxW || height > maxH) {
        error = "this GL cannot draw " + size + " pixels (at most " + std::to_string(maxW) + "x" +
                std::to_string(maxH) + ")";
        return false;
    }
    if (!TextureFits(width, height)) {
        error = "this GL cannot hold a " + size + " frame (out of memory)";
        return false;
    }
    // The window's colour format, so that blending with the destination's alpha (none in a
    // window without it) gives the window's pictures.
    GLint alphaBits = 0;
    qglGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    qglGenFramebuffers(1, &t.fbo);
    qglBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    qglGenRenderbuffers(1, &t.color);
    qglBindRenderbuffer(GL_RENDERBUFFER, t.color);
    qglRenderbufferStorage(GL_RENDERBUFFER, alphaBits > 0 ? GL_RGBA8 : GL_RGB8, width, height);
    qglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    qglGenRenderbuffers(1, &t.depthStencil);
    qglBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    qglRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    qglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               t.depthStencil);
    qglBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum status = qglCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || qglGetError() != GL_NO_ERROR) {
        OffscreenStop(t);
        error = "this GL cannot draw off screen at " + size;
        return false;
    }
    t.width = width;
    t.height = height;
    qglViewport(0, 0, width, height);
    return true;
}

void OffscreenStop(OffscreenTarget &t) {
    if (!t.fbo && !t.color && !t.depthStencil) return;
    qglBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (t.fbo) qglDeleteFramebuffers(1, &t.fbo);
    if (t.color) qglDeleteRenderbuffers(1, &t.color);
    if (t.depthStencil) qglDeleteRenderbuffers(1, &t.depthStencil);
    t = OffscreenTarget{};
}
