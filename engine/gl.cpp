// gl.cpp -- GL and GLU units, and the extension check.
#include "engine/gl.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/registry.h"
#include "modules/base/base.h"
#include "modules/platform/platform.h"

// A slot is the GL name with a q in front, typed from the header's own prototype: glGenTextures
// gives qglGenTextures. The decltype never uses the function itself, so it needs no link to the
// library.
#define MORROWEN_DEFINE_SLOT(name) decltype(&::name) q##name = nullptr;
#define MORROWEN_DEFINE_EXT_SLOT(name, ext) decltype(&::name) q##name = nullptr;
// The same lists are expanded again for binding, and the core and GLU lists for GLCoreMissing, so
// a name added to a list is defined and bound without further code here.
MORROWEN_GL_CORE(MORROWEN_DEFINE_SLOT)
MORROWEN_GLU(MORROWEN_DEFINE_SLOT)
MORROWEN_GL_EXT(MORROWEN_DEFINE_EXT_SLOT)
#undef MORROWEN_DEFINE_SLOT
#undef MORROWEN_DEFINE_EXT_SLOT

SwapIntervalProc qwglSwapIntervalEXT = nullptr;
GLExtensionFlags glExt;

namespace {

struct GLBindState {
    SYS_DlHandle gl = nullptr;
    SYS_DlHandle glu = nullptr;
    uint32_t contextGeneration = 0; // CheckGLExtensions calls so far
} gs;

// The slot's type supplies the cast, so the name must be that of the very function the slot was
// declared from.
template <typename T> void Bind(T &slot, SYS_DlHandle lib, const char *name) {
    slot = reinterpret_cast<T>(SYS_DlGetProc(lib, name));
}

// The live names behind GLLiveObjects: the slots for generating and deleting textures and
// buffers go through these, which keep the names and call the library's own functions.
struct LiveNames {
    std::unordered_set<GLuint> names;
    void Add(GLsizei n, const GLuint *p) {
        // A null array or a count of 0 or less adds nothing. Name 0 is skipped because it stands
        // for no object in GL.
        for (GLsizei i = 0; p && i < n; ++i)
            if (p[i]) names.insert(p[i]);
    }
    void Remove(GLsizei n, const GLuint *p) {
        // Erasing a name that is not in the set does nothing, so zeros and repeated names do not
        // upset the count.
        for (GLsizei i = 0; p && i < n; ++i)
            names.erase(p[i]);
    }
};
// The real functions are filled in by Count. A wrapper is installed only over a non-null slot, so
// its real function is set whenever it is reached through that slot.
struct CountedSlots {
    decltype(&::glGenTextures) genTextures = nullptr;
    decltype(&::glDeleteTextures) deleteTextures = nullptr;
    decltype(&::glGenBuffersARB) genBuffers = nullptr;
    decltype(&::glDeleteBuffersARB) deleteBuffers = nullptr;
    LiveNames textures, buffers;
} counted;

void APIENTRY CountedGenTextures(GLsizei n, GLuint *names) {
    // The library must run first, since it is what writes the names that Add then reads.
    counted.genTextures(n, names);
    counted.textures.Add(n, names);
}
void APIENTRY CountedDeleteTextures(GLsizei n, const GLuint *names) {
    counted.deleteTextures(n, names);
    counted.textures.Remove(n, names);
}
void APIENTRY CountedGenBuffers(GLsizei n, GLuint *names) {
    counted.genBuffers(n, names);
    counted.buffers.Add(n, names);
}
void APIENTRY CountedDeleteBuffers(GLsizei n, const GLuint *names) {
    counted.deleteBuffers(n, names);
    counted.buffers.Remove(n, names);
}

// Puts a counting wrapper in front of a bound slot (a null slot stays null).
template <typename T> void Count(T &slot, T &real, T wrapper) {
    // The slot must hold the library's address at this point. Running Count twice without binding
    // again would store the wrapper as the real function, and it would call itself without end.
    real = slot;
    if (slot) slot = wrapper;
}

void GLUnitInit() {
    gs.gl = SYS_DlOpen("OpenGL32.dll");
    if (!gs.gl) return; // every slot stays null; the driver reports it before drawing
#define MORROWEN_BIND(name) Bind(q##name, gs.gl, #name);
    MORROWEN_GL_CORE(MORROWEN_BIND)
#undef MORROWEN_BIND
    Count(qglGenTextures, counted.genTextures, &CountedGenTextures);
    // Wrapping comes after the binding above, which has just put the library's own addresses into
    // the slots.
    Count(qglDeleteTextures, counted.deleteTextures, &CountedDeleteTextures);
}

void GLUnitDone() {
    // Clearing the handle makes a second call do nothing and lets GLLibraryOpen answer false.
    if (gs.gl) SYS_DlClose(gs.gl);
    gs.gl = nullptr;
}

void GLUUnitInit() {
    gs.glu = SYS_DlOpen("glu32.dll");
    if (!gs.glu) return;
#define MORROWEN_BIND(name) Bind(q##name, gs.glu, #name);
    MORROWEN_GLU(MORROWEN_BIND)
#undef MORROWEN_BIND
}

void GLUUnitDone() {
    if (gs.glu) SYS_DlClose(gs.glu);
    gs.glu = nullptr;
}

// A null extension string, as when there is no glGetString to ask, counts as having no extension
// at all.
bool Has(const char *extensions, const char *name) {
    return extensions && std::strstr(extensions, name) != nullptr;
}

void BindExtensions(const char *extensions) {
// Every slot is written, with null when the extension is not named, so no address from an earlier
// context stays behind. That also gives Count fresh addresses each time.
#define MORROWEN_BIND_EXT(name, ext)                                                               \
    q##name = Has(extensions, ext)                                                                 \
                  ? reinterpret_cast<decltype(q##name)>(Sys_GLGetProcAddress(#name))               \
                  : nullptr;
    MORROWEN_GL_EXT(MORROWEN_BIND_EXT)
#undef MORROWEN_BIND_EXT
    Count(qglGenBuffersARB, counted.genBuffers, &CountedGenBuffers);
    Count(qglDeleteBuffersARB, counted.deleteBuffers, &CountedDeleteBuffers);
}

} // namespace

void GLBindingStartup() {
    // Nothing is opened here; the slots stay null until the registered init routines run.
    RegisterInitProc("GL unit ...", 2, GLUnitInit);
    RegisterExitProc("Uninit GL unit ...", 2, GLUnitDone);
    RegisterInitProc("GLU unit ...", 3, GLUUnitInit);
    RegisterExitProc("Uninit GLU unit ...", 3, GLUUnitDone);
}

void ReportGLExtensions(const char *extensions, const std::vector<GLint> &compressedFormats) {
    struct Check {
        const char *name;
        bool *flag;
    };
    const Check checks[] = {
        {"GL_EXT_compiled_vertex_array", &glExt.compiledVertexArray},
        {"GL_EXT_texture_cube_map", &glExt.cubeMap},
        {"GL_ARB_multitexture", &glExt.multitexture},
        {"GL_ARB_texture_env_combine", &glExt.combine},
        {"GL_ARB_texture_env_dot3", &glExt.dot3},
        {"GL_ARB_texture_compression", &glExt.s3tc},
        {"GL_EXT_texture_filter_anisotropic", &glExt.anisotropy},
        {"GL_ARB_multisample", &glExt.multisample},
        {"GL_EXT_texture_compression_s3tc", &glExt.s3tc},
        {"GL_ARB_shading_language_100", &glExt.shader},
        {"GL_ARB_fragment_shader", &glExt.shader},
        {"GL_ARB_vertex_shader", &glExt.vertexShader},
    };
    LogLine("[gl] --- check extensions:");
    for (const Check &c : checks) {
        LogText(std::string("[gl] - ") + c.name + " : ");
        *c.flag = Has(extensions, c.name);
        if (!*c.flag) LogText("not ");
        LogLine("available");
    }
    // Cleared before the early return, so modes found for an earlier context do not linger.
    glExt.dxt1 = glExt.dxt3 = glExt.dxt5 = false;
    if (!glExt.s3tc) {
        LogLine("[gl] DXTC : not available.");
        return;
    }
    std::string line =
        "[gl]   - supported DXTC modes (" + std::to_string(compressedFormats.size()) + "):";
    // The count in the line covers every format passed in, while only the three known here are
    // named and flagged: four formats can show as "(4)" with three names.
    for (GLint f : compressedFormats) {
        if (f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
            line += " DXT1";
            glExt.dxt1 = true;
        } else if (f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
            line += " DXT3";
            glExt.dxt3 = true;
        } else if (f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
            line += " DXT5";
            glExt.dxt5 = true;
        }
    }
    LogText(line);
    LogLine("");
}

// Needs a current context, because both the strings and the extension addresses are asked of it.
// It is to be run again for each new context.
void CheckGLExtensions() {
    ++gs.contextGeneration;
    const char *ext =
        qglGetString ? reinterpret_cast<const char *>(qglGetString(GL_EXTENSIONS)) : nullptr;
    std::vector<GLint> formats;
    // The format queries belong to texture compression; a context without it would answer them
    // with a GL error.
    if (qglGetIntegerv &&
        (Has(ext, "GL_ARB_texture_compression") || Has(ext, "GL_EXT_texture_compression_s3tc"))) {
        GLint n = 0;
        qglGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
        // The count stays 0 when the query writes nothing. The vector is sized before the second
        // query because GL writes that many values straight into it.
        if (n > 0) {
            formats.resize(static_cast<size_t>(n));
            qglGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        }
    }
    ReportGLExtensions(ext, formats);
    BindExtensions(ext);
    glExt.stencilWrap = Has(ext, "GL_EXT_stencil_wrap");
    const char *renderer =
        qglGetString ? reinterpret_cast<const char *>(qglGetString(GL_RENDERER)) : nullptr;
    glExt.anisotropyBounded = AnisotropyCostBounded(renderer);
    // The renderer cannot be null here, since AnisotropyCostBounded answers true for null. The
    // anisotropy flag itself stays true, so code that wants the filter has to look at both flags.
    if (glExt.anisotropy && !glExt.anisotropyBounded)
        LogLine(std::string("[gl] anisotropic filtering off: the sampler of ") + renderer +
                " has no bound on its work per pixel");
}

// Searched as a part of the string because llvmpipe, Mesa's software renderer, reports more than
// its bare name. An unknown renderer counts as bounded.
bool AnisotropyCostBounded(const char *renderer) {
    return !renderer || std::strstr(renderer, "llvmpipe") == nullptr;
}

// Extension slots are not looked at, since a null there is normal. Both libraries' init routines
// must have run, or all their names are listed.
std::vector<std::string> GLCoreMissing() {
    std::vector<std::string> missing;
#define MORROWEN_CHECK(name)                                                                       \
    if (!q##name) missing.push_back(#name);
    MORROWEN_GL_CORE(MORROWEN_CHECK)
    MORROWEN_GLU(MORROWEN_CHECK)
#undef MORROWEN_CHECK
    // glActiveTexture arrived with OpenGL 1.3; the engine checks it before use.
    std::erase(missing, std::string("glActiveTexture"));
    return missing;
}

GLObjectCounts GLLiveObjects() {
    // Counts only names that went through the wrapped slots. Without the buffer extension its
    // slots are null and no buffers are added.
    return {counted.textures.names.size(), counted.buffers.names.size()};
}

uint32_t GLContextGeneration() { return gs.contextGeneration; }

bool GLLibraryOpen() { return gs.gl != nullptr; }
bool GLULibraryOpen() { return gs.glu != nullptr; }

// The caller owns the returned name and should delete it through qglDeleteTextures, which keeps
// GLLiveObjects right. The texture is left bound to GL_TEXTURE_2D.
GLuint MakeTexture2D(int width, int height, GLint internalFormat, GLenum format, GLint filter,
                     bool clamp, const void *pixels) {
    GLuint t = 0;
    qglGenTextures(1, &t);
    qglBindTexture(GL_TEXTURE_2D, t);
    // Only level 0 is uploaded and GL's default minifying filter expects mipmaps, so the filter
    // has to be GL_NEAREST or GL_LINEAR for the texture to be complete.
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Without clamp the wrap mode stays at GL's default, which repeats.
    if (clamp) {
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Null pixels reserve the storage and leave its contents undefined. Rows follow the current
    // unpack alignment: at GL's default of 4, a 3 pixel wide GL_RGB row takes 12 bytes, not 9.
    qglTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
                  pixels);
    return t;
}
