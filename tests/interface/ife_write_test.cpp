// ife_write_test.cpp -- interface text written by IfeText reads back through IfeLoad.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "interface/ife.h"
#include "interface/ife_write.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// Builds small interface structures in memory, turns them into text with IfeText, writes that to a
// temporary file and checks what IfeLoad reads back. Two tests go all the way round, one for exact
// values and one for numbers that are not finite; the last stays in memory and asks
// IfeTextFaithful to refuse what the text cannot carry. Layer sets keyCount from its keys, but
// layerCount has to be set by the test itself.
ife_layer Layer(const char *tex, uint8_t blend, std::vector<ife_keys> keys) {
    ife_layer l;
    l.texName.assign(tex);
    l.text2.assign("second line: a b  c");
    l.text3.assign("");
    l.blend = blend;
    l.keyCount = int32_t(keys.size());
    l.keys.assign(keys.begin(), keys.end());
    return l;
}

// The nine values go in the order x, y, angle, width, height, red, green, blue, alpha, the order
// in which the round trip lists them again as pv and qv. An empty list gives nine zeros.
ife_keys Key(int32_t time, int32_t interp, std::array<float, 9> v) {
    ife_keys k;
    k.time = time;
    k.interp = interp;
    k.x = v[0], k.y = v[1], k.angle = v[2], k.width = v[3], k.height = v[4];
    k.red = v[5], k.green = v[6], k.blue = v[7], k.alpha = v[8];
    return k;
}

// A failed load is recorded with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that
// returns a value. The caller still gets a structure, in whatever state the load left it, and must
// check its sizes before indexing.
ife_interface Load(const std::string &text, const char *name) {
    fs::path dir = fs::path(::testing::TempDir()) / "ife_write";
    fs::create_directories(dir);
    WriteFile(dir / name, text);
    ife_interface ife;
    std::string err;
    EXPECT_TRUE(IfeLoad(ife, (dir / name).string(), dir.string(), {}, err)) << err;
    return ife;
}

// Plain == would take -0.0f for 0.0f, and the sign of zero has to survive; as bits they are
// 0x80000000 and 0.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

} // namespace

TEST(IfeWrite, EveryFieldComesBackExactly) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    ife_interface in;
    in.param = -42;
    // 0.1f and 1.0f / 3 are not short decimals, so they return bit for bit only if enough digits
    // are written; nine significant ones suffice for a float. The smallest denormal and the
    // largest float test both ends of the range.
    in.layers.push_back(
        Layer("BUF1.JPG", 0,
              {Key(-5, 0, {512, 384, 0, 1024, 768, 255, 255, 255, 255}),
               Key(100, 1, {0.1f, -0.0f, 1e-7f, 123456.789f, big, tiny, -big, 3.25f, 1.0f / 3}),
               Key(2147483647, 2, {-1e30f, 7, -359.5f, 0, -768, 0.5f, 128, 64, 32})}));
    // 0x102 is 258: kept in one byte it would come back as 2 and fail the comparison of interp.
    in.layers.push_back(Layer("BUF7.JPG", 4, {Key(0, 0x102, {1, 2, 3, 4, 5, 6, 7, 8, 9})}));
    in.layers.push_back(Layer("BUF3.JPG", 3, {}));
    in.layerCount = 3;
    std::string why;
    ASSERT_TRUE(IfeTextFaithful(in, why)) << why;

    ife_interface out = Load(IfeText(in), "round.ife");
    EXPECT_EQ(out.param, in.param);
    ASSERT_EQ(out.layerCount, 3);
    ASSERT_EQ(out.layers.size(), 3u);
    for (size_t i = 0; i < in.layers.size(); ++i) {
        const ife_layer &a = in.layers[i], &b = out.layers[i];
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(b.texName.view(), a.texName.view());
        EXPECT_EQ(b.text2.view(), a.text2.view());
        EXPECT_EQ(b.text3.view(), a.text3.view());
        EXPECT_EQ(b.blend, a.blend);
        ASSERT_EQ(b.keyCount, a.keyCount);
        ASSERT_EQ(b.keys.size(), a.keys.size());
        for (size_t k = 0; k < a.keys.size(); ++k) {
            const ife_keys &p = a.keys[k], &q = b.keys[k];
            SCOPED_TRACE("key " + std::to_string(k));
            EXPECT_EQ(q.time, p.time);
            EXPECT_EQ(q.interp, p.interp);
            const float pv[9] = {p.x,   p.y,     p.angle, p.width, p.height,
                                 p.red, p.green, p.blue,  p.alpha};
            const float qv[9] = {q.x,   q.y,     q.angle, q.width, q.height,
                                 q.red, q.green, q.blue,  q.alpha};
            for (int f = 0; f < 9; ++f)
                EXPECT_TRUE(SameBits(qv[f], pv[f]))
                    << "field " << f << ": " << qv[f] << " vs " << pv[f];
        }
    }
}

TEST(IfeWrite, NonFiniteNumbersBecomeZero) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    ife_interface in;
    // The bad values sit in x, y and alpha with finite ones between; angle still reading 1 shows
    // that a replaced number keeps its place and shifts nothing.
    in.layers.push_back(Layer("BUF0.JPG", 1,
                              {Key(0, 0,
                                   {std::nanf(""), std::numeric_limits<float>::infinity(), 1, 2, 3,
                                    4, 5, 6, -std::numeric_limits<float>::infinity()})}));
    in.layerCount = 1;
    ife_interface out = Load(IfeText(in), "nonfinite.ife");
    ASSERT_EQ(out.layers.size(), 1u);
    ASSERT_EQ(out.layers[0].keys.size(), 1u);
    const ife_keys &k = out.layers[0].keys[0];
    EXPECT_EQ(k.x, 0.0f);
    EXPECT_EQ(k.y, 0.0f);
    EXPECT_EQ(k.alpha, 0.0f);
    EXPECT_EQ(k.angle, 1.0f);
}

TEST(IfeWrite, NamesAndCountsATextLineCannotCarryAreReported) {
    struct Case {
        const char *tex;
        const char *text2;
        int32_t keyCountDelta;
        int32_t layerCountDelta;
        const char *expect; // part of the reason
    };
    const Case cases[] = {
        {"#hidden.tga", "x", 0, 0, "comment"},     {" lead.tga", "x", 0, 0, "blank"},
        {"trail.tga\t", "x", 0, 0, "blank"},       {"a.tga", "two\nlines", 0, 0, "line break"},
        {"a.tga", "cr\rhere", 0, 0, "line break"}, {"a.tga", "x", 1, 0, "keyCount"},
        {"a.tga", "x", 0, 1, "layerCount"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expect);
        ife_interface ife;
        ife_layer l = Layer(c.tex, 0, {Key(0, 0, {})});
        l.text2.assign(c.text2);
        // The list still holds one key, so a delta of 1 makes keyCount claim 2.
        l.keyCount += c.keyCountDelta;
        ife.layers.push_back(std::move(l));
        ife.layerCount = 1 + c.layerCountDelta;
        std::string why;
        EXPECT_FALSE(IfeTextFaithful(ife, why));
        EXPECT_NE(why.find(c.expect), std::string::npos) << why;
    }
    // A name with blanks inside and a "#" after the first character is fine.
    ife_interface ok;
    ok.layers.push_back(Layer("my tex#1.tga", 0, {}));
    ok.layerCount = 1;
    std::string why;
    EXPECT_TRUE(IfeTextFaithful(ok, why)) << why;
}
