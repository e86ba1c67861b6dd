// fex_kinds_test.cpp -- the kinds table names exactly the parameter bytes the evaluator reads.
#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <string>

#include "effects/fex.h"
#include "effects/fex_kinds.h"
#include "effects/render_targets.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/gl_stub.h"

namespace {

// The bytes one operator reads at one frame, with every parameter byte set to fill.
uint32_t BytesRead(int32_t kind, uint8_t fill) {
    GLStubTable gl;
    RenderTargetState targets;
    FEX_Project p;
    // A scene with three objects (the burst moves the third one's pivot) and two interfaces.
    p.scenes.resize(1);
    GRV_SCENE &s = p.scenes[0];
    s.objects = GrvAllocTagged<GRV_OBJECT>(3, "test");
    s.objectcount = 3;
    p.interfaces.resize(2);
    FEX_Operator op = Op(kind, {Full(0, 10, 500)});
    for (uint8_t &b : op.param)
        b = fill;
    p.operators = {op};
    uint32_t reads = 0;
    FexRecordParamReads(&reads);
    FexEvaluate(p, 1, targets);
    FexRecordParamReads(nullptr);
    return reads;
}

} // namespace

TEST(FexKinds, TheEvaluatorReadsExactlyTheBytesTheTableNames) {
    ASSERT_EQ(FexKinds().size(), 13u);
    for (const FexKindInfo &k : FexKinds()) {
        SCOPED_TRACE(k.name);
        // Some bytes are read only for some values of others (the object index only when
        // "all" is off): the union over a few fillings covers every branch.
        uint32_t reads = 0;
        for (uint8_t fill : {0, 1, 2, 255})
            reads |= BytesRead(k.kind, fill);
        EXPECT_EQ(std::bitset<32>(reads), std::bitset<32>(FexKindParamBytes(k.kind)));
    }
    // A kind the table does not know reads nothing.
    EXPECT_EQ(BytesRead(1003, 1), 0u);
}

TEST(FexKinds, NamesAndParametersAreUniqueAndFitTheirBytes) {
    std::set<std::string> names;
    for (const FexKindInfo &k : FexKinds()) {
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        EXPECT_EQ(FexKindByName(k.name), &k);
        EXPECT_EQ(FexKindByCode(k.kind), &k);
        uint32_t seen = 0;
        std::set<std::string> params;
        for (const FexParamInfo &p : k.params) {
            SCOPED_TRACE(std::string(k.name) + "." + p.name);
            EXPECT_TRUE(params.insert(p.name).second);
            uint32_t bits = ((1u << FexParamSize(p.type)) - 1) << p.offset;
            EXPECT_EQ(seen & bits, 0u) << "two parameters share a byte";
            EXPECT_LE(p.offset + FexParamSize(p.type), 32);
            seen |= bits;
            EXPECT_LE(p.min, p.max);
        }
    }
    EXPECT_EQ(FexKindByName("nothing"), nullptr);
}

TEST(FexKinds, SetParamWritesThroughTheTableAndRefusesWhatItDoesNotHold) {
    FEX_Operator op = Op(kFexCapture, {});
    EXPECT_TRUE(FexSetParam(op, "width", 1024));
    EXPECT_EQ(op.param[4], 0);
    EXPECT_EQ(op.param[5], 4);
    EXPECT_TRUE(FexSetParam(op, "texture", 7));
    EXPECT_EQ(op.param[8], 7);
    EXPECT_FALSE(FexSetParam(op, "texture", 8));
    EXPECT_FALSE(FexSetParam(op, "shadows", 1));
    EXPECT_EQ(op.param[8], 7);
    FEX_Operator clear = Op(kFexClear, {});
    EXPECT_TRUE(FexSetParam(clear, "colour", 0x102030));
    EXPECT_EQ(clear.param[0], 0x10);
    EXPECT_EQ(clear.param[2], 0x30);
    EXPECT_FALSE(FexSetParam(clear, "clear_depth", 2));
}
