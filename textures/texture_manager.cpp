// texture_manager.cpp -- the texture node table over the texture loader TL.
#include "textures/texture_manager.h"

#include "modules/base/file_write.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "textures/tl_binding.h"

namespace {

// The member defaults of txNode are the reset state, so the table starts out reset.
txNode nodes[kTexNodeCount];

constexpr GLenum kGenerateMipmapSGIS = 0x8191;
constexpr GLenum kTextureMaxLevel = 0x813D;

bool Live(const txNode &n) { return n.uploaded && !n.free; }

void ResetNode(txNode &n) {
    n.name.assign("empty");
    n.glRef = 0;
    n.uploaded = false;
    n.free = true;
    n.type = 3;
    n.reqs = 0;
}

// Tells TL which S3TC formats GL takes, so that it decodes the others.
void PassS3tcOptions() {
    if (!tlProcs.txOptions) return;
    tlProcs.txOptions(kTxOptionDXT1, glExt.dxt1 ? 1 : 0);
    tlProcs.txOptions(kTxOptionDXT3, glExt.dxt3 ? 1 : 0);
    tlProcs.txOptions(kTxOptionDXT5, glExt.dxt5 ? 1 : 0);
}

txImage *LoadImage(const text255 &path) {
    if (!tlProcs.txLoad) return nullptr;
    return tlProcs.txLoad(ToCString(path.view()));
}

void FreeImage(txImage *img) {
    if (tlProcs.txFree) tlProcs.txFree(&img);
}

GLsizei LevelSide(int32_t side, int level) {
    int32_t s = side >> level;
    return s < 1 ? 1 : s;
}

// Uploads an image record into the texture bound to GL_TEXTURE_2D.
void Upload(const txImage &img, bool direct) {
    // A record never carries more than kTxMaxLevels levels; guard against a bad count.
    int levels = img.levels < 1 ? 1 : img.levels > kTxMaxLevels ? kTxMaxLevels : img.levels;
    if (img.kind == kTxKindCompressed) {
        qglTexParameteri(GL_TEXTURE_2D, kGenerateMipmapSGIS, 0);
        for (int L = 0; L < levels; ++L) {
            if (!qglCompressedTexImage2DARB) continue;
            qglCompressedTexImage2DARB(GL_TEXTURE_2D, L, static_cast<GLenum>(img.format),
                                       LevelSide(img.width, L), LevelSide(img.height, L), 0,
                                       img.size[L], img.data[L]);
        }
        qglTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, levels - 1);
        return;
    }
    GLenum format = img.format != 0 ? GL_RGBA : GL_RGB;
    GLint components = img.bpp / 8;
    if (levels > 1) {
        qglTexParameteri(GL_TEXTURE_2D, kGenerateMipmapSGIS, 0);
        for (int L = 0; L < levels; ++L)
            qglTexImage2D(GL_TEXTURE_2D, L, components, LevelSide(img.width, L),
                          LevelSide(img.height, L), 0, format, GL_UNSIGNED_BYTE, img.data[L]);
        qglTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, levels - 1);
    } else if (direct) {
        qglTexImage2D(GL_TEXTURE_2D, 0, components, img.width, img.height, 0, format,
                      GL_UNSIGNED_BYTE, img.data[0]);
    } else {
        qgluBuild2DMipmaps(GL_TEXTURE_2D, components, img.width, img.height, format,
                           GL_UNSIGNED_BYTE, img.data[0]);
    }
}

// Filters of the node's type, then the upload (the texture must be bound).
void FilterAndUpload(const txImage &img, int32_t type) {
    static const GLint kMag[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
    static const GLint kMin[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                  GL_LINEAR_MIPMAP_LINEAR};
    if (type < 0 || type > 3) return;
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kMag[type]);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMin[type]);
    Upload(img, type <= 1);
}

// A fresh texture object under the node's GL name: whoever holds the name keeps a valid
// texture (the compatibility profile accepts binding a freed name).
void Reupload(txNode &n, const txImage &img) {
    GLuint ref = n.glRef;
    qglDeleteTextures(1, &ref);
    qglBindTexture(GL_TEXTURE_2D, ref);
    n.depth = img.bpp;
    FilterAndUpload(img, n.type);
    n.uploaded = true;
}

} // namespace

void TexReset() {
    for (txNode &n : nodes)
        ResetNode(n);
}

uint32_t TexLoad(std::string_view path, int32_t type) {
    text255 name(Cut255(path));
    PassS3tcOptions();

    uint32_t result = 0;
    for (txNode &n : nodes)
        if (Live(n) && n.type == type && n.name == name) {
            ++n.reqs;
            result = n.glRef;
        }
    if (result != 0) return result;

    txNode *node = nullptr;
    for (txNode &n : nodes)
        if (n.free) {
            node = &n;
            break;
        }
    if (!node) {
        LogLine("[tl] texture table full (" + std::to_string(kTexNodeCount) +
                " textures), not loaded: " + name.str());
        return 0;
    }

    // A name that the file system takes for a folder is not opened at all.
    txImage *img = NamesAFile(name.view()) ? LoadImage(name) : nullptr;
    if (!img) {
        // Nothing to upload: the node stays free and the caller gets no texture (0), which
        // binds as "untextured" wherever the engine uses it.
        LogLine("Error occoured ! Texture Loader Error. ( " + name.str() + " )");
        return 0;
    }
    node->name = name;
    node->free = false;
    node->type = type;
    node->reqs = 1;
    GLuint ref = 0;
    qglGenTextures(1, &ref);
    node->glRef = ref;
    qglBindTexture(GL_TEXTURE_2D, ref);
    node->depth = img->bpp;
    FilterAndUpload(*img, type);
    node->uploaded = true;
    FreeImage(img);
    return node->glRef;
}

void TexRelease(uint32_t glRef) {
    for (txNode &n : nodes) {
        if (!Live(n) || n.glRef != glRef) continue;
        if (--n.reqs < 1) {
            GLuint ref = n.glRef;
            qglDeleteTextures(1, &ref);
            n.free = true;
            n.uploaded = false;
        }
    }
}

int32_t TexGetDepth(uint32_t glRef) {
    int32_t depth = 0;
    for (const txNode &n : nodes)
        if (Live(n) && n.glRef == glRef) depth = n.depth;
    return depth;
}

void TexReleaseAll() {
    for (txNode &n : nodes) {
        if (Live(n)) {
            GLuint ref = n.glRef;
            qglDeleteTextures(1, &ref);
        }
        ResetNode(n);
    }
}

void TexReloadAll() {
    PassS3tcOptions();
    for (txNode &n : nodes) {
        if (!Live(n)) continue;
        txImage *img = LoadImage(n.name);
        if (!img) {
            LogLine("Error occoured ! Texture Loader Error. (NIL RETURN VALUE)");
            continue; // keep the texture we have
        }
        Reupload(n, *img);
        FreeImage(img);
    }
}

bool TexReloadFile(std::string_view path) {
    text255 name(Cut255(path));
    PassS3tcOptions();
    txImage *img = nullptr;
    for (txNode &n : nodes) {
        if (!Live(n) || !(n.name == name)) continue;
        if (!img) img = LoadImage(name);
        if (!img) {
            LogLine("Error occoured ! Texture Loader Error. ( " + name.str() + " )");
            return false; // keep the textures we have
        }
        Reupload(n, *img);
    }
    if (img) FreeImage(img);
    return true;
}

void TexWriteReport(std::string_view fileName) {
    std::string text = "plova!brontheim texture management system\n \n";
    for (const txNode &n : nodes) {
        if (n.free) continue;
        text += n.name.str() + " OpenGL ref.:" + std::to_string(n.glRef) +
                " uploaded:" + (n.uploaded ? "TRUE" : "FALSE") + " type:" + std::to_string(n.type) +
                " reqs.:" + std::to_string(n.reqs) + "\n";
    }
    std::string error;
    if (!WriteFileAtomic(std::string(fileName), text, error))
        LogLine("[tex] cannot write " + std::string(fileName) + ": " + error);
}

int TexNodesInUse() {
    int n = 0;
    for (const txNode &node : nodes)
        n += node.free ? 0 : 1;
    return n;
}

const txNode &TexNode(int index) { return nodes[index]; }
