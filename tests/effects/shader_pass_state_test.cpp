// shader_pass_state_test.cpp -- the GL calls of the shader passes, recorded without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "effects/fex.h"
#include "effects/render_targets.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/gl_stub.h"

namespace {

// Index of the first recorded call to name from `from` on, or calls.size().
size_t Find(const std::vector<GLCall> &calls, const std::string &name, size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].name == name) return i;
    return calls.size();
}

// Gives SIZE a location of its own, so that a recorded glUniform call shows which uniform it was
// meant for; any other name gets 6.
GLint UniformLocation(GLhandleARB, const GLcharARB *name) {
    return std::string(name) == "SIZE" ? 5 : 6;
}

// Fills the render target state by hand, with no context behind it. The stub table is a member and
// so already exists when SetUp puts UniformLocation into its slot.
struct ShaderPassState : ::testing::Test {
    GLStubTable gl;
    RenderTargetState targets;
    void SetUp() override {
        qglGetUniformLocationARB = UniformLocation;
        // 9 and 77 only have to be non-zero and easy to recognise among the recorded arguments.
        targets.programA = 9;
        targets.smallTex[1] = 77; // render texture 5
    }
    // Pass A over render texture 5 at key value 500.
    void Run() {
        FEX_Project p;
        p.operators = {Op(2001, {Full(0, 10, 500)}, {{0, 5}})};
        FexEvaluate(p, 1, targets);
    }
};

} // namespace

TEST_F(ShaderPassState, TheProgramDrawsTheQuadAndIsReleasedAfterIt) {
    Run();
    const std::vector<GLCall> &c = gl.Calls();
    // The search for the release starts at use + 1, or it would find the first call again. If the
    // program is never used, both searches return the size of the list.
    size_t use = Find(c, "glUseProgramObjectARB"), begin = Find(c, "glBegin"),
           end = Find(c, "glEnd"), release = Find(c, "glUseProgramObjectARB", use + 1);
    // A release inside the list implies that use is inside it too, so both can be indexed below.
    ASSERT_LT(release, c.size()) << gl.Trace();
    EXPECT_EQ(c[use].args, (std::vector<double>{9}));
    EXPECT_LT(use, begin);
    EXPECT_LT(end, release);
    EXPECT_EQ(c[release].args, (std::vector<double>{0})) << gl.Trace();
    size_t size = Find(c, "glUniform1fARB"), sampler = Find(c, "glUniform1iARB");
    ASSERT_LT(sampler, begin) << gl.Trace();
    // The key value 500 reaches the program as 0.5, at the location given for SIZE.
    EXPECT_EQ(c[size].args, (std::vector<double>{5, 0.5}));
    // A sampler takes a texture unit number, not a texture name, so 0 here means unit 0.
    EXPECT_EQ(c[sampler].args, (std::vector<double>{6, 0}));
    size_t bind = Find(c, "glBindTexture");
    ASSERT_LT(bind, begin);
    EXPECT_EQ(c[bind].args, (std::vector<double>{GL_TEXTURE_2D, 77}));
    // Units 1 to 3 are switched off so only the render texture reaches the program.
    for (double unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3})
        EXPECT_TRUE(std::any_of(c.begin(), c.begin() + static_cast<long>(begin),
                                [&](const GLCall &k) {
                                    return k.name == "glActiveTexture" &&
                                           k.args == std::vector<double>{unit};
                                }))
            << unit;
}

TEST_F(ShaderPassState, WithoutAShaderFunctionOrProgramTheFixedPipelineDraws) {
    struct Case {
        const char *what;
        void (*setUp)(RenderTargetState &);
    };
    for (Case k :
         {Case{"no glUniform1iARB", [](RenderTargetState &) { qglUniform1iARB = nullptr; }},
          Case{"no glUseProgramObjectARB",
               [](RenderTargetState &) { qglUseProgramObjectARB = nullptr; }},
          Case{"empty slot", [](RenderTargetState &t) { t.programA = 0; }}}) {
        SCOPED_TRACE(k.what);
        GLStubTable local; // fresh slots and record for each case
        // The new table replaces the slots set by the fixture, so the lookup has to be installed
        // again.
        qglGetUniformLocationARB = UniformLocation;
        // Must run after the table is built, or the fresh slots would undo a pointer that the case
        // has cleared.
        k.setUp(targets);
        Run();
        // Reads the record of the local table, which is the one that receives this case's calls.
        const std::vector<GLCall> &c = local.Calls();
        // An index equal to the size means the call was never made, so a missing function or
        // program must rule out the whole shader path.
        for (const char *name : {"glUseProgramObjectARB", "glUniform1fARB", "glUniform1iARB",
                                 "glGetUniformLocationARB"})
            EXPECT_EQ(Find(c, name), c.size()) << name << "\n" << local.Trace();
        size_t bind = Find(c, "glBindTexture"), begin = Find(c, "glBegin");
        ASSERT_LT(bind, begin) << local.Trace();
        EXPECT_EQ(c[bind].args, (std::vector<double>{GL_TEXTURE_2D, 77}));
        EXPECT_LT(Find(c, "glEnd"), c.size());
        // The state outlives the loop pass and the empty slot case clears the program, so it is
        // put back to keep the cases independent of their order.
        targets.programA = 9;
    }
}
