// tl_test.cpp -- the texture loader on real files of every format it reads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "modules/base/base.h"
#include "modules/tl/tl.h"
#include "tests/tl/image_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the texture loader on files written to a temporary directory and compares the decoded
// records with known pixels. Entry points are looked up by name once and shared by the tests,
// while the fixture initialises the loader and makes a new directory for each test. Successful
// loads mostly go through one helper that loads, checks and frees. Teardown then requires that no
// record is still alive, so a test that loads directly has to free what it gets. Formats are
// covered first, then DXT options and mipmaps, then refused files, freeing and logging.
struct Tl {
    txInitProc init;
    txOptionsProc options;
    txLoadProc load;
    txFreeProc free;
};

// The entry points reached the way the engine reaches them: by name through "TL".
const Tl &GetTl() {
    // The static initialiser does the startup and the lookups once per process, with
    // TlModuleStartup ahead of opening "TL".
    static Tl tl = [] {
        TlModuleStartup();
        SYS_DlHandle h = SYS_DlOpen("TL");
        // The casts tie each name to its signature by hand and the initialisers follow the field
        // order of Tl, so the compiler catches neither a wrong name nor a mismatched signature.
        return Tl{reinterpret_cast<txInitProc>(SYS_DlGetProc(h, "txInit")),
                  reinterpret_cast<txOptionsProc>(SYS_DlGetProc(h, "txOptions")),
                  reinterpret_cast<txLoadProc>(SYS_DlGetProc(h, "txLoad")),
                  reinterpret_cast<txFreeProc>(SYS_DlGetProc(h, "txFree"))};
    }();
    return tl;
}

class TlFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal assertion here ends SetUp before the null pointers are called, and the test body
        // is skipped.
        ASSERT_NE(GetTl().load, nullptr);
        // Several tests expect decoded DXT1 without setting the option, even after an earlier test
        // switched it on, so they depend on this call putting the options back to off.
        GetTl().init(0);
        dir_ = testimg::MakeTempDir();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        // Checked after each test, so a leak is reported against the test that caused it.
        EXPECT_EQ(TlLiveImages(), 0u) << "a record was not freed";
    }
    std::string Write(const std::string &name, const Bytes &bytes) {
        return testimg::WriteFile(dir_ + "/" + name, bytes);
    }
    // Loads, hands the record to check, frees it.
    void LoadAndCheck(const std::string &path, const std::function<void(const txImage &)> &check) {
        txImage *img = GetTl().load(path.c_str());
        std::string why;
        // The loader's entry point returns just a pointer, so a failed file goes through
        // TlLoadFile to get the reason for the message.
        if (!img) TlLoadFile(path.c_str(), why);
        ASSERT_NE(img, nullptr) << path << ": " << why;
        // A fatal assertion inside check leaves the callback and not this helper, so the record is
        // still freed.
        check(*img);
        GetTl().free(&img);
        EXPECT_EQ(img, nullptr);
    }
    std::string dir_;
};

// Every pixel of a plain level-0 image equals the test pattern, top row first.
void ExpectPattern(const txImage &img, int w, int h, bool alpha) {
    ASSERT_EQ(img.kind, kTxKindPlain);
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
    EXPECT_EQ(img.levels, 1);
    EXPECT_EQ(img.bpp, alpha ? 32 : 24);
    // format is zero for RGB and nonzero for RGBA, so it has to agree with the expected alpha.
    EXPECT_EQ(img.format != 0, alpha);
    int ch = alpha ? 4 : 3;
    // Rows are padded to 4 bytes: at width 5, RGB takes 15 rounded up to 16, while RGBA takes 20
    // and needs no padding.
    size_t stride = (static_cast<size_t>(w) * ch + 3) & ~size_t(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            testimg::Px e = testimg::Pattern(x, y);
            // With the RGB stride of 16, pixel (1, 2) starts at 2 * 16 + 1 * 3 = 35.
            const uint8_t *p = img.data[0] + y * stride + x * ch;
            ASSERT_EQ(p[0], e.r) << "x=" << x << " y=" << y;
            ASSERT_EQ(p[1], e.g) << "x=" << x << " y=" << y;
            ASSERT_EQ(p[2], e.b) << "x=" << x << " y=" << y;
            if (alpha) {
                ASSERT_EQ(p[3], e.a) << "x=" << x << " y=" << y;
            }
        }
}

struct LosslessCase {
    const char *name;
    std::function<Bytes(int, int)> make;
    // Whether the loader should return four channels; it follows the channels in the file.
    bool alpha;
};

// Lossless formats, each written with the pattern and read back pixel for pixel. The
// width 5 makes RGB rows need padding to the 4-byte row alignment.
TEST_F(TlFiles, LosslessFormatsGiveTheFilePixelsTopRowFirst) {
    using namespace testimg;
    const LosslessCase cases[] = {
        {"tga24-bottom-up.tga", [](int w, int h) { return Tga(w, h, 24, false, false); }, false},
        {"tga24-top-down.tga", [](int w, int h) { return Tga(w, h, 24, false, true); }, false},
        {"tga32-bottom-up.tga", [](int w, int h) { return Tga(w, h, 32, false, false); }, true},
        {"tga24-rle-bottom-up.tga", [](int w, int h) { return Tga(w, h, 24, true, false); }, false},
        {"tga32-rle-top-down.tga", [](int w, int h) { return Tga(w, h, 32, true, true); }, true},
        {"bmp24-bottom-up.bmp", [](int w, int h) { return Bmp(w, h, false); }, false},
        {"bmp24-top-down.bmp", [](int w, int h) { return Bmp(w, h, true); }, false},
        {"rgba.png", [](int w, int h) { return Png(w, h, 4); }, true},
        {"rgb.png", [](int w, int h) { return Png(w, h, 3); }, false},
    };
    for (const LosslessCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 5 x 3 is the largest size whose pattern values all fit in a byte.
        std::string path = Write(c.name, c.make(5, 3));
        LoadAndCheck(path, [&](const txImage &img) { ExpectPattern(img, 5, 3, c.alpha); });
    }
}

// The shared TGA writer emits raw packets, so this file is spelled out to reach the run path. Its
// header byte 0x80 | 7 means one pixel repeated 8 times.
TEST_F(TlFiles, TgaRunsAcrossRowsDecodeLikeRawPackets) {
    // One run packet of 8 pixels covers two rows of a 4 x 2 image.
    // clang-format off
    Bytes tga = {0, 0, 10,         // no id, no colour map, run-length true colour
                 0, 0, 0, 0, 0,    // colour map fields
                 0, 0, 0, 0,       // origin
                 4, 0, 2, 0,       // 4 x 2
                 24, 0x20,         // 24 bits, top-down
                 0x80 | 7, 30, 20, 10};
    // clang-format on
    LoadAndCheck(Write("run.tga", tga), [](const txImage &img) {
        ASSERT_EQ(img.width, 4);
        ASSERT_EQ(img.height, 2);
        for (int i = 0; i < 8; ++i) {
            // A row of four RGB pixels is 12 bytes and needs no padding, so i = 5 is row 1, column
            // 1, at byte 12 + 3 = 15.
            const uint8_t *p = img.data[0] + (i / 4) * 12 + (i % 4) * 3;
            // The file holds blue, green, red as 30, 20, 10, so the decoded order is reversed.
            EXPECT_EQ(p[0], 10);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 30);
        }
    });
}

TEST_F(TlFiles, JpegQuadrantsKeepTheirColoursAndPlace) {
    std::string path = Write("quad.jpg", testimg::QuadrantJpeg(16, 16));
    LoadAndCheck(path, [](const txImage &img) {
        ASSERT_EQ(img.kind, kTxKindPlain);
        EXPECT_EQ(img.bpp, 24);
        EXPECT_EQ(img.format, 0);
        ASSERT_EQ(img.width, 16);
        ASSERT_EQ(img.height, 16);
        // Centres of the four 8 x 8 quadrants: top-left, top-right, bottom-left, bottom-right.
        const int at[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
        for (int q = 0; q < 4; ++q) {
            // 48 is the stride of 16 RGB pixels. Sampling at a quadrant's centre, within a
            // tolerance of 6, allows for JPEG rounding.
            const uint8_t *p = img.data[0] + at[q][1] * 48 + at[q][0] * 3;
            testimg::Px e = testimg::kQuadrant[q];
            EXPECT_NEAR(p[0], e.r, 6) << "quadrant " << q;
            EXPECT_NEAR(p[1], e.g, 6) << "quadrant " << q;
            EXPECT_NEAR(p[2], e.b, 6) << "quadrant " << q;
        }
    });
}

// Print-workflow JPEGs show the colours their inks make on white, whichever way they are
// stored: inverted under an Adobe marker, plain ink amounts without one.
TEST_F(TlFiles, CmykJpegsDecodeToTheColoursOfTheirInks) {
    using testimg::CmykStore;
    // Cyan ink, magenta and yellow (red), half black (grey), and a mix under a quarter black.
    const uint8_t rgb[4][3] = {{0, 255, 255}, {255, 0, 0}, {127, 127, 127}, {153, 115, 76}};
    const struct {
        const char *name;
        CmykStore store;
    } cases[] = {{"ycck444.jpg", CmykStore::YcckAdobe444},
                 {"ycck420.jpg", CmykStore::YcckAdobe420},
                 {"cmyk-adobe.jpg", CmykStore::CmykAdobe},
                 {"cmyk-plain.jpg", CmykStore::CmykPlain}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // At 32 x 32 each quadrant is 16 x 16, the area one 4:2:0 chroma block covers, so
        // subsampling doesn't mix neighbouring colours.
        std::string path = Write(c.name, testimg::CmykJpeg(32, 32, c.store));
        LoadAndCheck(path, [&](const txImage &img) {
            ASSERT_EQ(img.kind, kTxKindPlain);
            EXPECT_EQ(img.bpp, 24);
            ASSERT_EQ(img.width, 32);
            ASSERT_EQ(img.height, 32);
            const int at[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
            for (int q = 0; q < 4; ++q) {
                // Each expected channel is (255 - ink) * (255 - k) / 255. In the last quadrant
                // cyan 51 under black 64 gives 204 * 191 / 255, about 153.
                const uint8_t *p = img.data[0] + at[q][1] * 96 + at[q][0] * 3;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(p[ch], rgb[q][ch], 4) << "quadrant " << q << " channel " << ch;
            }
        });
    }
}

// A DXT1 block in four-colour mode: row r uses colour index r.
TEST_F(TlFiles, DdsDxt1DecodesToRgbaWhenItsOptionIsOff) {
    // Red 0xF800 is numerically above blue 0x001F, which selects four-colour mode. Index 2 is two
    // thirds red, (2 * 255 + 0) / 3 = 170, with 85 of blue; index 3 swaps the weights.
    Bytes block = testimg::Dxt1Block(0xF800, 0x001F, {0, 1, 2, 3});
    std::string path = Write("rows.dds", testimg::Dds("DXT1", 4, 4, 1, block));
    const uint8_t expect[4][4] = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    LoadAndCheck(path, [&](const txImage &img) {
        ASSERT_EQ(img.kind, kTxKindPlain);
        EXPECT_NE(img.format, 0);
        // Decoded DXT1 is RGBA even for an opaque block, so it reports 32 bits where the
        // compressed form reports 24.
        EXPECT_EQ(img.bpp, 32);
        ASSERT_EQ(img.levels, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(img.data[0][(y * 4 + x) * 4 + c], expect[y][c])
                        << "x=" << x << " y=" << y << " c=" << c;
    });
}

// Covers the ways DXT blocks carry alpha, one 4 x 4 block each, with the options left off so that
// the loader decodes them.
TEST_F(TlFiles, DxtAlphaModesDecode) {
    struct Case {
        const char *name;
        Bytes file;
        std::function<std::array<int, 4>(int p)> expect; // pixel p of the 4 x 4 block
    };
    // DXT1 with c0 <= c1: index 2 is the mean, index 3 transparent black.
    Bytes d1 = testimg::Dxt1Block(0x001F, 0xF800, {2, 3, 0, 1});
    // DXT3: explicit 4-bit alpha, pixel p gets p; colour block all index 0 (green).
    Bytes d3;
    // Each byte holds two pixels, the even one in the low half: i = 3 gives 6 | 7 << 4 = 0x76.
    for (int i = 0; i < 8; ++i)
        d3.push_back(static_cast<uint8_t>((2 * i) | (2 * i + 1) << 4));
    Bytes c3 = testimg::Dxt1Block(0x07E0, 0x0000, {0, 0, 0, 0});
    d3.insert(d3.end(), c3.begin(), c3.end());
    // DXT5 eight-alpha mode (a0 > a1) and six-alpha mode (a0 <= a1); pixel p gets index p % 8.
    auto dxt5 = [](uint8_t a0, uint8_t a1) {
        // A DXT5 block is two alpha endpoints, 48 bits of indices and then a colour block, 16
        // bytes in all.
        Bytes b = {a0, a1};
        uint64_t bits = 0;
        // Pixel p takes the three bits from 3 * p on: pixel 9 has index 1 at bit 27. Sixteen
        // pixels fill exactly the six bytes written below, lowest first.
        for (int p = 0; p < 16; ++p)
            bits |= uint64_t(p % 8) << (3 * p);
        for (int i = 0; i < 6; ++i)
            b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        Bytes c = testimg::Dxt1Block(0xFFFF, 0x0000, {0, 0, 0, 0});
        b.insert(b.end(), c.begin(), c.end());
        return b;
    };
    // Indices 0 and 1 are the endpoints and the other six blend them in sevenths. Integer division
    // rounds down, so index 2 is 1300 / 7 = 185, and the loader has to match exactly.
    const int eight[8] = {200,
                          100,
                          (6 * 200 + 100) / 7,
                          (5 * 200 + 2 * 100) / 7,
                          (4 * 200 + 3 * 100) / 7,
                          (3 * 200 + 4 * 100) / 7,
                          (2 * 200 + 5 * 100) / 7,
                          (200 + 6 * 100) / 7};
    // With a0 <= a1 there are four blends in fifths, such as (160 + 240) / 5 = 80 for index 2;
    // indices 6 and 7 are fixed at 0 and 255.
    const int six[8] = {40,
                        240,
                        (4 * 40 + 240) / 5,
                        (3 * 40 + 2 * 240) / 5,
                        (2 * 40 + 3 * 240) / 5,
                        (40 + 4 * 240) / 5,
                        0,
                        255};
    std::vector<Case> cases;
    // p / 4 is the row, and the rows use indices 2, 3, 0, 1. The mean of blue and red rounds down
    // from 127.5 to 127.
    cases.push_back({"dxt1-punch-through", testimg::Dds("DXT1", 4, 4, 1, d1), [](int p) {
                         switch (p / 4) {
                         case 0:
                             return std::array<int, 4>{127, 0, 127, 255};
                         case 1:
                             return std::array<int, 4>{0, 0, 0, 0};
                         case 2:
                             return std::array<int, 4>{0, 0, 255, 255};
                         default:
                             return std::array<int, 4>{255, 0, 0, 255};
                         }
                     }});
    cases.push_back({"dxt3", testimg::Dds("DXT3", 4, 4, 1, d3), [](int p) {
                         // Four-bit alpha widens to eight by a factor of 17, so 0 stays 0 and 15
                         // becomes 255.
                         return std::array<int, 4>{0, 255, 0, p * 17};
                     }});
    cases.push_back({"dxt5-eight", testimg::Dds("DXT5", 4, 4, 1, dxt5(200, 100)), [&](int p) {
                         return std::array<int, 4>{255, 255, 255, eight[p % 8]};
                     }});
    cases.push_back({"dxt5-six", testimg::Dds("DXT5", 4, 4, 1, dxt5(40, 240)), [&](int p) {
                         return std::array<int, 4>{255, 255, 255, six[p % 8]};
                     }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadAndCheck(Write(std::string(c.name) + ".dds", c.file), [&](const txImage &img) {
            ASSERT_EQ(img.kind, kTxKindPlain);
            for (int p = 0; p < 16; ++p) {
                std::array<int, 4> e = c.expect(p);
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(img.data[0][p * 4 + ch], e[ch]) << "pixel " << p << " ch " << ch;
            }
        });
    }
}

// 8 x 8 DXT1 and DXT5 files with four levels, one solid colour per level.
TEST_F(TlFiles, DdsMipmapsCompressedOrDecoded) {
    const uint16_t colour[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (const char *fourcc : {"DXT1", "DXT5"}) {
        SCOPED_TRACE(fourcc);
        bool dxt1 = fourcc[3] == '1';
        Bytes data;
        // The 8 x 8 level is 2 x 2 blocks. The 4 x 4, 2 x 2 and 1 x 1 levels still take one whole
        // block each.
        int blocksPerLevel[4] = {4, 1, 1, 1};
        for (int L = 0; L < 4; ++L)
            for (int b = 0; b < blocksPerLevel[L]; ++b) {
                // The DXT5 alpha half goes ahead of the colours: both endpoints 255 and all
                // indices 0 make every pixel opaque.
                if (!dxt1) data.insert(data.end(), {255, 255, 0, 0, 0, 0, 0, 0});
                Bytes blk = testimg::Dxt1Block(colour[L], 0, {0, 0, 0, 0});
                data.insert(data.end(), blk.begin(), blk.end());
            }
        std::string path = Write(std::string(fourcc) + ".dds", testimg::Dds(fourcc, 8, 8, 4, data));
        // The same constant names the option and is the format expected in a compressed record.
        int32_t option = dxt1 ? kTxOptionDXT1 : kTxOptionDXT5;

        GetTl().options(option, 1);
        LoadAndCheck(path, [&](const txImage &img) {
            EXPECT_EQ(img.kind, kTxKindCompressed);
            EXPECT_EQ(img.format, option);
            EXPECT_EQ(img.bpp, dxt1 ? 24 : 32);
            ASSERT_EQ(img.levels, 4);
            // Levels lie back to back in the file, largest first: for DXT1 they start at 0, 32, 40
            // and 48. Comparing the bytes shows that they were passed on undecoded.
            size_t off = 0;
            for (int L = 0; L < 4; ++L) {
                size_t bytes = blocksPerLevel[L] * (dxt1 ? 8u : 16u);
                ASSERT_EQ(img.size[L], static_cast<int32_t>(bytes)) << "level " << L;
                EXPECT_EQ(0, std::memcmp(img.data[L], data.data() + off, bytes)) << "level " << L;
                off += bytes;
            }
        });

        // The same file is loaded again with the option off, so the kind and pixel layout change
        // but the level count must not.
        GetTl().options(option, 0);
        LoadAndCheck(path, [&](const txImage &img) {
            EXPECT_EQ(img.kind, kTxKindPlain);
            EXPECT_EQ(img.bpp, 32);
            ASSERT_EQ(img.levels, 4);
            for (int L = 0; L < 4; ++L) {
                int side = 8 >> L;
                ASSERT_EQ(img.size[L], side * side * 4);
                // In the 8 x 8 level the first and last pixels lie in the first and fourth blocks,
                // so a wrong block order or offset shows up; in the 1 x 1 level they are the same
                // pixel.
                const uint8_t *last = img.data[L] + (side * side - 1) * 4;
                for (const uint8_t *p : {img.data[L], last})
                    EXPECT_TRUE(p[0] == rgb[L][0] && p[1] == rgb[L][1] && p[2] == rgb[L][2] &&
                                p[3] == 255)
                        << "level " << L;
            }
        });
    }
}

TEST_F(TlFiles, DdsLevelCountIsCutToTheChain) {
    // A 4 x 4 file that claims 10 levels holds the 3 its chain has (4, 2, 1).
    Bytes data(3 * 8, 0);
    // With the option on, each level is stored as one 8-byte block, so the 24 bytes are exactly
    // enough for three levels.
    GetTl().options(kTxOptionDXT1, 1);
    LoadAndCheck(Write("claims.dds", testimg::Dds("DXT1", 4, 4, 10, data)),
                 [](const txImage &img) { EXPECT_EQ(img.levels, 3); });
}

TEST_F(TlFiles, OddSizedDdsLevelsDecodeWithinTheirSize) {
    // 6 x 2: two blocks wide, one high; the decoded level is exactly 6 x 2 pixels.
    Bytes data = testimg::Dxt1Block(0xF800, 0, {0, 0, 0, 0});
    Bytes second = testimg::Dxt1Block(0x001F, 0, {0, 0, 0, 0});
    data.insert(data.end(), second.begin(), second.end());
    LoadAndCheck(Write("odd.dds", testimg::Dds("DXT1", 6, 2, 1, data)), [](const txImage &img) {
        ASSERT_EQ(img.width, 6);
        // 48 bytes means the rows and columns of each 4 x 4 block that lie outside the image are
        // dropped: the lower two rows of both blocks and the right half of the second.
        ASSERT_EQ(img.size[0], 6 * 2 * 4);
        EXPECT_EQ(img.data[0][3 * 4 + 0], 255); // x=3 in the first block: red
        EXPECT_EQ(img.data[0][4 * 4 + 2], 255); // x=4 in the second block: blue
        // The last pixel, x = 5 and y = 1. It is found with a stride of 6 pixels, not the 8 that
        // two blocks span.
        EXPECT_EQ(img.data[0][(6 + 5) * 4 + 2], 255);
    });
}

// Every valid file above, cut short, and files that are no image at all: null, a reason,
// nothing leaked.
TEST_F(TlFiles, MissingShortAndForeignFilesGiveNull) {
    using namespace testimg;
    // The levels take 32, 8, 8 and 8 bytes. Cutting 25 leaves 31 bytes of level 0, and cutting 56
    // + 20 reaches into the 128-byte header.
    Bytes dds = Dds("DXT1", 8, 8, 4, Bytes(32 + 8 + 8 + 8, 0x11));
    struct Case {
        const char *name;
        Bytes bytes;
    };
    // Some cases have too few bytes and others claim too much. too-wide.dds holds all 16384 blocks
    // its size needs, so it has to be refused for its width, whereas huge.dds needs 4096 x 4096
    // blocks and has 64 bytes.
    std::vector<Case> cases = {
        {"empty.tga", {}},
        {"text.tga", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"header-only.tga", Cut(Tga(5, 3, 24, false, false), 5 * 3 * 3)},
        {"short.tga", Cut(Tga(5, 3, 24, false, false), 1)},
        {"short-rle.tga", Cut(Tga(5, 3, 32, true, true), 1)},
        {"short.bmp", Cut(Bmp(5, 3, false), 1)},
        {"short.png", Cut(Png(5, 3, 4), 20)},
        {"short.jpg", Cut(QuadrantJpeg(16, 16), 200)},
        {"short-level0.dds", Cut(dds, 8 + 8 + 8 + 1)},
        {"short-last-level.dds", Cut(dds, 1)},
        {"short-header.dds", Cut(dds, 56 + 20)},
        {"huge.dds", Dds("DXT1", 16384, 16384, 1, Bytes(64, 0))},
        {"too-wide.dds", Dds("DXT1", 65536, 4, 1, Bytes(8 * 16384, 0))},
        {"rgb.dds", Dds("RGB ", 4, 4, 1, Bytes(64, 0))},
        {"jpeg-claims-4096.jpg",
         [] {
             Bytes b = QuadrantJpeg(16, 16);
             for (size_t i = 2; i + 8 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC0) { // start of frame: height, width
                     // Changing just the high bytes is enough: the low bytes still hold 16, so
                     // both sides become 0x1010 = 4112 while the coded data stays 16 x 16.
                     b[i + 5] = b[i + 7] = 0x10;
                     break;
                 }
             return b;
         }()},
        {"png-claims-8000.png",
         [] {
             Bytes b = Png(5, 3, 4);
             // A PNG stores width at byte 16 and height at byte 20, high byte first, so the low
             // two bytes 0x1F40 give 8000. The pixel data is still 5 x 3.
             b[18] = b[22] = 0x1F; // 8000 wide and high
             b[19] = b[23] = 0x40;
             return b;
         }()},
        {"huge.tga",
         [] {
             Bytes b = Tga(1, 1, 24, false, false);
             // Width and height are the four bytes from 12 on, while the file carries a single
             // pixel.
             b[12] = b[13] = b[14] = b[15] = 0xFF; // 65535 x 65535
             return b;
         }()},
        {"huge.bmp",
         [] {
             Bytes b = Bmp(1, 1, false);
             // The width is little-endian at byte 18; its top byte stays 0, so the value is
             // 0x00FFFFFF = 16777215.
             b[18] = b[19] = b[20] = 0xFF; // 16M wide
             return b;
         }()},
        {"negative-width.bmp",
         [] {
             Bytes b = Bmp(1, 1, false);
             b[18] = b[19] = b[20] = b[21] = 0xFF; // width -1
             return b;
         }()},
    };
    // With the option off, DXT1 files take the decoding path, where a claimed size also decides
    // how much output is needed.
    GetTl().options(kTxOptionDXT1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write(c.name, c.bytes);
        txImage *img = GetTl().load(path.c_str());
        EXPECT_EQ(img, nullptr);
        // Freeing through a pointer that holds null has to be harmless. If a load wrongly
        // succeeds, this also releases the record.
        GetTl().free(&img);
        std::string why;
        // The second entry point must refuse the same file and also leave a reason in why.
        img = TlLoadFile(path.c_str(), why);
        EXPECT_EQ(img, nullptr);
        EXPECT_NE(why, "");
        GetTl().free(&img);
    }
    EXPECT_EQ(GetTl().load((dir_ + "/missing.tga").c_str()), nullptr);
    std::string why;
    EXPECT_EQ(TlLoadFile((dir_ + "/missing.tga").c_str(), why), nullptr);
    EXPECT_EQ(why, "not found");
    EXPECT_EQ(GetTl().load(dir_.c_str()), nullptr) << "a directory is not an image";
    // A null path is refused like a missing file.
    EXPECT_EQ(GetTl().load(nullptr), nullptr);
}

TEST_F(TlFiles, FreeForgetsTheRecordAndIgnoresUnknownAddresses) {
    std::string path = Write("a.tga", testimg::Tga(2, 2, 24, false, false));
    txImage *a = GetTl().load(path.c_str());
    txImage *b = GetTl().load(path.c_str());
    ASSERT_TRUE(a && b);
    // Loading one path twice gives two separate records; the loader itself shares nothing.
    EXPECT_NE(a, b);
    EXPECT_EQ(TlLiveImages(), 2u);
    // free sets the caller's pointer to null, so the address is kept here to try a second free.
    txImage *copy = a;
    GetTl().free(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(TlLiveImages(), 1u);
    // The count stays at 1, which shows that the stale address neither counted down again nor
    // touched b's record.
    GetTl().free(&copy); // freed already: ignored
    EXPECT_EQ(TlLiveImages(), 1u);
    GetTl().free(&b);
    GetTl().free(nullptr);
    EXPECT_EQ(TlLiveImages(), 0u);
}

TEST_F(TlFiles, RefusalIsLoggedWithTheReason) {
    std::string logged;
    // The hook gets the string's address as its user pointer and appends, so text logged in
    // several pieces would still be collected whole.
    SYS_SetLogHook([](const char *t, void *u) { *static_cast<std::string *>(u) += t; }, &logged);
    std::string path = dir_ + "/nothing.jpg";
    EXPECT_EQ(GetTl().load(path.c_str()), nullptr);
    // The hook is removed before logged goes out of scope, or a later log line would write into a
    // destroyed string.
    SYS_SetLogHook(nullptr, nullptr);
    // Comparing the whole text also proves that the refusal logs nothing besides this line.
    EXPECT_EQ(logged, "[tl] cannot load " + path + ": not found\n");
}

} // namespace
