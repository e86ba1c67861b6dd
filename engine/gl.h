// gl.h -- the engine's GL, GLU and extension entry-point tables.
//
// The engine never calls libGL directly: every call goes through a q-prefixed slot that
// the GL and GLU units fill by name when the registry starts them, and that
// CheckGLExtensions fills for extensions once a context is current. System headers give
// only the types and constants. A slot is null until bound; GLCoreMissing() tells which
// required slots are empty so that the program can refuse to draw instead of crashing.
// The slots stay globals: the GL context they reach is one per process, and every layer
// above this one draws through it.
#pragma once

#define GL_GLEXT_PROTOTYPES 1 // prototypes are used only for decltype, never linked
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <vector>

// clang-format off
// Core functions (OpenGL 1.1 to 1.4) the engine calls. To use another one, add it here.
#define MORROWEN_GL_CORE(X)                                                                   \
    X(glActiveTexture) X(glAlphaFunc) X(glBegin) X(glBindTexture) X(glBlendFunc) X(glClear)   \
    X(glClearColor) X(glClearDepth) X(glClearStencil) X(glClipPlane) X(glColor3f)             \
    X(glColor4f) X(glColor4ub) X(glColorMask) X(glColorPointer) X(glCopyTexImage2D)           \
    X(glCopyTexSubImage2D) X(glCullFace) X(glDeleteTextures) X(glDepthFunc) X(glDepthMask)    \
    X(glDisable) X(glDisableClientState) X(glDrawArrays) X(glDrawElements) X(glEnable)        \
    X(glEnableClientState) X(glEnd) X(glFinish) X(glFlush) X(glFogf) X(glFogfv) X(glFogi)     \
    X(glFrontFace) X(glGenTextures) X(glGetError) X(glGetFloatv) X(glGetIntegerv)             \
    X(glGetTexLevelParameteriv) X(glGetTexParameteriv) X(glGetBooleanv) X(glGetTexEnviv) X(glGetTexImage)            \
    X(glGetString) X(glHint) X(glInitNames) X(glLightf) X(glLightfv) X(glLightModelfv)        \
    X(glLightModeli) X(glLineWidth) X(glLoadIdentity) X(glLoadMatrixf) X(glLoadName)          \
    X(glMaterialf) X(glMaterialfv) X(glMateriali) X(glMatrixMode) X(glMultMatrixf)            \
    X(glNormal3f) X(glNormalPointer) X(glOrtho) X(glPixelStorei) X(glPointSize)               \
    X(glPolygonMode) X(glPopAttrib) X(glPopMatrix) X(glPushAttrib) X(glPushMatrix)            \
    X(glPushName) X(glRasterPos3f) X(glReadPixels) X(glRenderMode) X(glRotatef) X(glScalef)   \
    X(glScissor) X(glSelectBuffer) X(glShadeModel) X(glStencilFunc) X(glStencilMask)          \
    X(glStencilOp) X(glTexCoord2f) X(glTexCoordPointer) X(glTexEnvf) X(glTexEnvi)             \
    X(glTexGeni) X(glTexImage2D) X(glTexParameterf) X(glTexParameteri) X(glTexSubImage2D)     \
    X(glTranslatef) X(glVertex2f) X(glVertex3f) X(glVertex3fv) X(glVertexPointer)             \
    X(glViewport)

// GLU functions the engine calls.
#define MORROWEN_GLU(X)                                                                       \
    X(gluBuild2DMipmaps) X(gluLookAt) X(gluOrtho2D) X(gluPerspective) X(gluPickMatrix)        \
    X(gluProject) X(gluUnProject)

// Extension functions the engine calls, each with the extension that must be in the
// driver's extension string before the slot is bound (a lookup alone proves nothing).
#define MORROWEN_GL_EXT(X)                                                                    \
    X(glCompressedTexImage2DARB, "GL_ARB_texture_compression")                                \
    X(glBindBufferARB, "GL_ARB_vertex_buffer_object")                                         \
    X(glBufferDataARB, "GL_ARB_vertex_buffer_object")                                         \
    X(glBufferSubDataARB, "GL_ARB_vertex_buffer_object")                                      \
    X(glGenBuffersARB, "GL_ARB_vertex_buffer_object")                                         \
    X(glDeleteBuffersARB, "GL_ARB_vertex_buffer_object")                                      \
    X(glMapBufferARB, "GL_ARB_pixel_buffer_object")                                           \
    X(glUnmapBufferARB, "GL_ARB_pixel_buffer_object")                                         \
    X(glCreateShaderObjectARB, "GL_ARB_shader_objects")                                       \
    X(glShaderSourceARB, "GL_ARB_shader_objects")                                             \
    X(glCompileShaderARB, "GL_ARB_shader_objects")                                            \
    X(glCreateProgramObjectARB, "GL_ARB_shader_objects")                                      \
    X(glAttachObjectARB, "GL_ARB_shader_objects")                                             \
    X(glLinkProgramARB, "GL_ARB_shader_objects")                                              \
    X(glUseProgramObjectARB, "GL_ARB_shader_objects")                                         \
    X(glGetUniformLocationARB, "GL_ARB_shader_objects")                                       \
    X(glGetObjectParameterivARB, "GL_ARB_shader_objects")                                     \
    X(glGetInfoLogARB, "GL_ARB_shader_objects")                                               \
    X(glUniform1fARB, "GL_ARB_shader_objects")                                                \
    X(glUniform1iARB, "GL_ARB_shader_objects")                                                \
    X(glUniform4fvARB, "GL_ARB_shader_objects")                                               \
    X(glStencilOpSeparateATI, "GL_ATI_separate_stencil")                                      \
    X(glActiveStencilFaceEXT, "GL_EXT_stencil_two_side")                                      \
    X(glGenFramebuffers, "GL_ARB_framebuffer_object")                                         \
    X(glBindFramebuffer, "GL_ARB_framebuffer_object")                                         \
    X(glDeleteFramebuffers, "GL_ARB_framebuffer_object")                                      \
    X(glGenRenderbuffers, "GL_ARB_framebuffer_object")                                        \
    X(glBindRenderbuffer, "GL_ARB_framebuffer_object")                                        \
    X(glDeleteRenderbuffers, "GL_ARB_framebuffer_object")                                     \
    X(glRenderbufferStorage, "GL_ARB_framebuffer_object")                                     \
    X(glFramebufferRenderbuffer, "GL_ARB_framebuffer_object")                                 \
    X(glCheckFramebufferStatus, "GL_ARB_framebuffer_object")                                  \
    X(glBlitFramebuffer, "GL_ARB_framebuffer_object")
// clang-format on

#define MORROWEN_DECLARE_SLOT(name) extern decltype(&::name) q##name;
#define MORROWEN_DECLARE_EXT_SLOT(name, ext) extern decltype(&::name) q##name;
MORROWEN_GL_CORE(MORROWEN_DECLARE_SLOT)
MORROWEN_GLU(MORROWEN_DECLARE_SLOT)
MORROWEN_GL_EXT(MORROWEN_DECLARE_EXT_SLOT)
#undef MORROWEN_DECLARE_SLOT
#undef MORROWEN_DECLARE_EXT_SLOT

// Swap interval (vertical sync); null when the window system offers no swap control.
// Returns 0 on success, like the system call it stands for.
using SwapIntervalProc = int (*)(int interval);
extern SwapIntervalProc qwglSwapIntervalEXT;

// Flags set by CheckGLExtensions.
struct GLExtensionFlags {
    bool compiledVertexArray = false;
    bool cubeMap = false;
    bool multitexture = false;
    bool combine = false;
    bool dot3 = false;
    bool s3tc = false;
    bool anisotropy = false;
    // The renderer's anisotropic sampler does bounded work per pixel; anisotropy is asked
    // for only when this is set as well.
    bool anisotropyBounded = true;
    bool multisample = false;
    bool shader = false;
    bool vertexShader = false;
    bool dxt1 = false;
    bool dxt3 = false;
    bool dxt5 = false;
    // Not part of the logged report: set from the extension string alone.
    bool stencilWrap = false; // GL_EXT_stencil_wrap: INCR_WRAP / DECR_WRAP stencil operations
};
extern GLExtensionFlags glExt;

// Registers the GL unit (slot 2) and the GLU unit (slot 3) with the registry.
void GLBindingStartup();
// Logs the extension report, sets glExt and binds the extension slots. Needs a current
// context.
void CheckGLExtensions();
// The report alone, for a given extension string (null finds nothing) and, when the S3TC
// flag comes out set, the driver's list of compressed formats. Binds nothing.
void ReportGLExtensions(const char *extensions, const std::vector<GLint> &compressedFormats);
// False for a renderer (the GL_RENDERER string) whose anisotropic sampler has no bound on
// its work per pixel. Mesa's llvmpipe walks every texel in the bounding box of the pixel's
// footprint ellipse at the chosen mip level; a footprint far larger than the smallest level
// (a textured wall seen edge-on, a scene squeezed into a few pixels) or one built from
// non-finite derivatives makes that box millions of texels wide, and one frame takes
// minutes. Null counts as bounded.
bool AnisotropyCostBounded(const char *renderer);
// Names of required core and GLU slots that are still null (empty when all are bound).
std::vector<std::string> GLCoreMissing();
// Texture and buffer names the engine holds: generated through the slots and not yet
// deleted. The GL and extension units count every generate and delete call, whoever makes
// it, so a leak shows as a count that keeps growing (debug mode logs them on reload).
struct GLObjectCounts {
    size_t textures = 0;
    size_t buffers = 0;
};
GLObjectCounts GLLiveObjects();
// Counts the contexts CheckGLExtensions has been called for: whoever keeps GL objects from
// one context (compiled programs) drops them when this changes.
uint32_t GLContextGeneration();
// The handle of the GL library, or null while it is not open (for tests).
// Makes a 2D texture and leaves it bound: min and mag filter `filter`, edges clamped (or
// repeated), and its level-0 image from pixels (null: content undefined). Enables nothing.
GLuint MakeTexture2D(int width, int height, GLint internalFormat, GLenum format, GLint filter,
                     bool clamp, const void *pixels);

bool GLLibraryOpen();
bool GLULibraryOpen();
