// readback.cpp -- frame read-back through a ring of pixel pack buffers.
#include "driver/readback.h"

#include <cstring>

#include "engine/gl.h"

namespace {

size_t FrameBytes(const FrameReadback &rb) {
    // Widens before multiplying, so a large frame does not overflow int. A 1920x1080 frame takes
    // 6220800 bytes.
    return static_cast<size_t>(rb.width) * static_cast<size_t>(rb.height) * 3;
}

void ReadInto(const FrameReadback &rb, void *dest) {
    // The default alignment of 4 would pad rows: at width 1366 a row is 4098 bytes and would take
    // 4100, more than FrameBytes allows for.
    qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qglReadPixels(0, 0, rb.width, rb.height, GL_RGB, GL_UNSIGNED_BYTE, dest);
}

bool PboAvailable() {
    return qglGenBuffersARB && qglDeleteBuffersARB && qglBindBufferARB && qglBufferDataARB &&
           qglMapBufferARB && qglUnmapBufferARB;
}

} // namespace

void ReadbackStart(FrameReadback &rb, int width, int height, unsigned delay, bool allowPbo) {
    // Frees the buffers of an earlier start before the ring is built anew.
    ReadbackStop(rb);
    rb.width = width;
    rb.height = height;
    rb.delay = delay;
    // With no delay a frame would be mapped right after its read was started, so the plain path
    // serves as well.
    rb.pbo = allowPbo && delay > 0 && PboAvailable();
    if (!rb.pbo) return;
    rb.buffers.assign(delay + 1, 0);
    qglGenBuffersARB(static_cast<GLsizei>(rb.buffers.size()), rb.buffers.data());
    for (uint32_t b : rb.buffers) {
        qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, b);
        qglBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(FrameBytes(rb)),
                         nullptr, GL_STREAM_READ_ARB);
    }
    // While a pack buffer is bound, glReadPixels takes its pointer as an offset into it, so a
    // later plain read needs it unbound.
    qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
}

bool ReadbackPush(FrameReadback &rb, uint64_t tag, std::vector<uint8_t> &out, uint64_t &outTag) {
    if (!rb.pbo) {
        out.resize(FrameBytes(rb));
        ReadInto(rb, out.data());
        outTag = tag;
        return true;
    }
    // The ring has one buffer more than the frames in flight, so this one is free.
    unsigned b = rb.next;
    rb.next = (rb.next + 1) % static_cast<unsigned>(rb.buffers.size());
    qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, rb.buffers[b]);
    ReadInto(rb, nullptr); // an offset into the bound buffer: returns before the copy is done
    qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
    rb.inFlight.emplace_back(tag, b);
    // With delay 2 the first two pushes return false and the third hands out the first frame.
    if (rb.inFlight.size() <= rb.delay) return false;
    return ReadbackPop(rb, out, outTag);
}

bool ReadbackPop(FrameReadback &rb, std::vector<uint8_t> &out, uint64_t &outTag) {
    // After the last push, calling this until it returns false yields the frames still held back.
    if (rb.inFlight.empty()) return false;
    // Copies the pair, since pop_front destroys the entry.
    auto [tag, b] = rb.inFlight.front();
    rb.inFlight.pop_front();
    out.resize(FrameBytes(rb));
    qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, rb.buffers[b]);
    // Mapping waits until the GL has finished copying into this buffer.
    const void *src = qglMapBufferARB(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
    if (src) {
        std::memcpy(out.data(), src, out.size());
        qglUnmapBufferARB(GL_PIXEL_PACK_BUFFER_ARB);
    } else {
        // The result is still true and the tag is set, but out does not hold the frame. The flag
        // stays until ReadbackStop, so callers must look at it.
        rb.failed = true;
    }
    qglBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
    outTag = tag;
    return true;
}

void ReadbackStop(FrameReadback &rb) {
    rb.failed = false;
    // Testing the buffers first lets a FrameReadback that was never started be stopped without a
    // GL call.
    if (!rb.buffers.empty() && qglDeleteBuffersARB)
        qglDeleteBuffersARB(static_cast<GLsizei>(rb.buffers.size()), rb.buffers.data());
    rb.buffers.clear();
    rb.inFlight.clear();
    rb.next = 0;
    rb.pbo = false;
}
