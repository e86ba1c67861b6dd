// glbind_test.cpp -- extension report and the GL entry-point tables.
#include <gtest/gtest.h>

#include "engine/gl.h"
#include "tests/support/support.h"

namespace {

// Checks how an extension string and a list of compressed formats turn into log lines and glExt
// flags, whether the entry-point tables fill on a real context, and which renderers count as
// having bounded anisotropy cost. ReportGLExtensions gets both inputs as arguments, so its tests
// open no context. The flags in glExt are shared by all calls, so they are read straight after the
// call that set them.
const std::vector<GLint> kFourS3TC = {
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};

// The capture has to exist before the call, because it collects only what is logged during its
// lifetime.
std::string Report(const char *ext, const std::vector<GLint> &formats) {
    LogCapture log;
    ReportGLExtensions(ext, formats);
    return log.text();
}

} // namespace

TEST(GLExtensions, ReportListsEveryCheckInOrder) {
    std::string text = Report("GL_ARB_multitexture GL_EXT_texture_compression_s3tc", kFourS3TC);
    // Comparing the whole text fixes the order and spacing of the lines as well as the results.
    // The last line counts 4 formats but names three, because the list holds DXT1 in both an RGB
    // and an RGBA form.
    EXPECT_EQ(text, "[gl] --- check extensions:\n"
                    "[gl] - GL_EXT_compiled_vertex_array : not available\n"
                    "[gl] - GL_EXT_texture_cube_map : not available\n"
                    "[gl] - GL_ARB_multitexture : available\n"
                    "[gl] - GL_ARB_texture_env_combine : not available\n"
                    "[gl] - GL_ARB_texture_env_dot3 : not available\n"
                    "[gl] - GL_ARB_texture_compression : not available\n"
                    "[gl] - GL_EXT_texture_filter_anisotropic : not available\n"
                    "[gl] - GL_ARB_multisample : not available\n"
                    "[gl] - GL_EXT_texture_compression_s3tc : available\n"
                    "[gl] - GL_ARB_shading_language_100 : not available\n"
                    "[gl] - GL_ARB_fragment_shader : not available\n"
                    "[gl] - GL_ARB_vertex_shader : not available\n"
                    "[gl]   - supported DXTC modes (4): DXT1 DXT3 DXT5\n");
    EXPECT_TRUE(glExt.s3tc && glExt.dxt1 && glExt.dxt3 && glExt.dxt5);
    EXPECT_TRUE(glExt.multitexture);
}

// Each row gives the inputs, the flags they must produce and the last log line. Rows that expect
// false follow rows that expect true, so a flag left over from an earlier call fails the test.
TEST(GLExtensions, FlagsFollowTheStringAndTheLaterCheck) {
    struct Case {
        const char *ext;
        std::vector<GLint> formats;
        // The row values are matched by position, so a change of order here silently changes what
        // every row means.
        bool s3tc, dxt1, dxt3, dxt5, shader;
        const char *lastLine;
    };
    // The number in the last line is the length of the format list, not the number of modes
    // recognised: the RGBA DXT1 form with 0x1234 gives 2 and no names after the colon.
    const Case cases[] = {
        // The S3TC check replaces the compressed-texture check: without it, no report.
        {"GL_ARB_texture_compression",
         {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
         false,
         false,
         false,
         false,
         false,
         "[gl] DXTC : not available."},
        {"GL_EXT_texture_compression_s3tc",
         {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
         true,
         false,
         false,
         true,
         false,
         "[gl]   - supported DXTC modes (1): DXT5"},
        // The RGBA form of DXT1 alone is not counted as DXT1.
        {"GL_EXT_texture_compression_s3tc",
         {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0x1234},
         true,
         false,
         false,
         false,
         false,
         "[gl]   - supported DXTC modes (2):"},
        // The fragment-shader check replaces the shading-language result.
        {"GL_ARB_shading_language_100",
         {},
         false,
         false,
         false,
         false,
         false,
         "[gl] DXTC : not available."},
        {"GL_ARB_fragment_shader",
         {},
         false,
         false,
         false,
         false,
         true,
         "[gl] DXTC : not available."},
        // Substring rule: a longer name that begins with a checked name passes.
        {"GL_ARB_multitexturefoo GL_ARB_fragment_shader",
         {},
         false,
         false,
         false,
         false,
         true,
         "[gl] DXTC : not available."},
        {nullptr, {}, false, false, false, false, false, "[gl] DXTC : not available."},
    };
    for (const Case &c : cases) {
        // The last row passes a null extension string, which must act like an empty one; the trace
        // needs printable text for it.
        SCOPED_TRACE(c.ext ? c.ext : "(null)");
        // A new capture for each row makes the last line belong to this row's report.
        LogCapture log;
        ReportGLExtensions(c.ext, c.formats);
        EXPECT_EQ(glExt.s3tc, c.s3tc);
        EXPECT_EQ(glExt.dxt1, c.dxt1);
        EXPECT_EQ(glExt.dxt3, c.dxt3);
        EXPECT_EQ(glExt.dxt5, c.dxt5);
        EXPECT_EQ(glExt.shader, c.shader);
        std::vector<std::string> lines = log.lines();
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.lastLine);
    }
    // The table has no multitexture column, so the effect of the longer name on that check is
    // looked for in the log text.
    std::string multi = Report("GL_ARB_multitexturefoo", {});
    EXPECT_NE(multi.find("GL_ARB_multitexture : available"), std::string::npos);
}

TEST(GLBinding, TablesAreFilledOnARealContext) {
    // Entry points are looked up against a live context, so nothing below means anything if this
    // fails.
    ASSERT_TRUE(OpenTestContext(64, 64));
    EXPECT_TRUE(GLLibraryOpen());
    EXPECT_TRUE(GLULibraryOpen());
    // An empty result means that no core function was left without an address.
    EXPECT_TRUE(GLCoreMissing().empty());
    // Mesa offers these extensions; their slots are bound only because the string says so.
    EXPECT_NE(qglGenBuffersARB, nullptr);
    EXPECT_NE(qglCompressedTexImage2DARB, nullptr);
    EXPECT_NE(qglCreateShaderObjectARB, nullptr);
}

// Only the software rasteriser gives false. An empty or null renderer name gives true, so an
// unknown renderer is treated like hardware.
TEST(GLExtensions, AnisotropyCostIsBoundedExceptOnLlvmpipe) {
    const struct {
        const char *renderer;
        bool bounded;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
        // Hardware drivers built with LLVM name it too: only the software rasteriser counts.
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
        {"", true},
        {nullptr, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnisotropyCostBounded(c.renderer), c.bounded)
            << (c.renderer ? c.renderer : "(null)");
}
