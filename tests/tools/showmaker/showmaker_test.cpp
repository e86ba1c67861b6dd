// showmaker_test.cpp -- the generated data set: every file the program needs, loads clean,
// covers what the show is meant to use, and the music is the show's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <vorbis/vorbisfile.h>

#include "effects/fex.h"
#include "effects/show_file.h"
#include "interface/ife.h"
#include "interface/ife_write.h"
#include "scene/loader.h"
#include "tests/support/run_command.h"
#include "tests/support/support.h"
#include "tools/showmaker/showmaker.h"

namespace {

namespace fs = std::filesystem;

// The eight projects in the driver's order, with the largest value each part hands over.
struct PartInfo {
    const char *path;
    float maxValue;
};
// Rows pair with loaded projects by position: projects[i] comes from row i, and the operator test
// reads the limit of row i for it. Reordering is harmless only while both use this one table.
const PartInfo kParts[8] = {{"data\\part1.fex", 999},      {"data\\part2.fex", 999},
                            {"data\\part3.fex", 671.875f}, {"data\\part3b.fex", 999},
                            {"data\\part4.fex", 999},      {"data\\part5.fex", 999.99f},
                            {"data\\part6.fex", 999.99f},  {"data\\part7.fex", 909.09f}};

// Generates the data set once with the program, then loads it the way the driver does.
class ShowData : public ::testing::Test {
  protected:
    // Runs once for the whole suite and leaves its results in the static members, which the tests
    // only read. Failures are collected rather than asserted here: the exit code and project count
    // are checked by SetUp, the load messages by the first test.
    static void SetUpTestSuite() {
        home = fs::path(::testing::TempDir()) / "showmaker_home";
        fs::remove_all(home);
        CommandResult r = RunCommand(std::string(SHOWMAKER_BIN) + " " + home.string() + " 2>&1");
        makeCode = r.code;
        makeOutput = r.out;
        // Leaving early keeps projects empty, so SetUp stops each test even when the program
        // itself succeeded but no context could be opened.
        if (r.code != 0 || !OpenTestContext(64, 64)) return;

        // The paths below are relative to the generated folder, so the working directory moves
        // there for the loads and is put back afterwards for the tests that follow.
        fs::path old = fs::current_path();
        fs::current_path(home);
        LogCapture capture;
        FexClearSceneCache();
        std::string err;
        for (const char *blur : {"data\\h_blur.ife", "data\\h1_blur.ife", "data\\v_blur.ife"}) {
            ife_interface ife;
            if (!IfeLoad(ife, blur, "data", {}, err)) errors += err + "\n";
            // Stored even after a failed load, so that positions stay fixed: the three blur passes
            // take 0 to 2 and the bar takes 3, where the first test looks for it.
            extra.push_back(std::move(ife));
        }
        ife_interface bar;
        if (!IfeLoad(bar, "data\\bar.ife", "textures", {}, err)) errors += err + "\n";
        extra.push_back(std::move(bar));
        // Resets the loading screen after the driver's own interfaces and before the projects, so
        // the steps read below the loop are those of the projects alone.
        IfeSetLoadingScreen({});
        for (const PartInfo &part : kParts) {
            FEX_Project p;
            if (!FexLoad(p, part.path, {}, err)) errors += err + "\n";
            projects.push_back(std::move(p));
        }
        steps = IfeGetLoadingScreen().steps;
        log = capture.text();
        fs::current_path(old);
    }

    static fs::path home;
    static int makeCode;
    static std::string makeOutput, errors, log;
    static std::vector<FEX_Project> projects;
    static std::vector<ife_interface> extra; // blur passes and loading bar
    static int32_t steps;

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies may index
        // projects and kParts together without checking the size again.
        ASSERT_EQ(makeCode, 0) << makeOutput;
        ASSERT_EQ(projects.size(), 8u);
    }
    // Every interface the show loads: the driver's own and the projects'.
    static std::vector<const ife_interface *> AllInterfaces() {
        // The pointers lead into the static vectors, so they hold only while extra and projects
        // are left unchanged.
        std::vector<const ife_interface *> all;
        for (auto &i : extra)
            all.push_back(&i);
        for (auto &p : projects)
            for (auto &i : p.interfaces)
                all.push_back(&i);
        return all;
    }
};
fs::path ShowData::home;
int ShowData::makeCode = -1;
std::string ShowData::makeOutput, ShowData::errors, ShowData::log;
std::vector<FEX_Project> ShowData::projects;
std::vector<ife_interface> ShowData::extra;
int32_t ShowData::steps = 0;

} // namespace

TEST_F(ShowData, EverythingLoadsWithoutAnError) {
    EXPECT_EQ(errors, "");
    for (const char *f :
         {"data/part1.fex", "data/part2.fex", "data/part3.fex", "data/part3b.fex", "data/part4.fex",
          "data/part5.fex", "data/part6.fex", "data/part7.fex", "data/h_blur.ife",
          "data/h1_blur.ife", "data/v_blur.ife", "data/bar.ife", "data/music.ogg"})
        EXPECT_TRUE(fs::is_regular_file(home / f)) << f;
    // Every texture named by a scene or a layer was found and decoded.
    EXPECT_EQ(log.find("Texture Loader Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("not renderable"), std::string::npos);
    // One loading step per scene and interface of the projects, and the bar spans them all.
    int32_t named = 0;
    // Counted per project, so a scene that two projects name adds two steps, although the second
    // load comes from the cache.
    for (const FEX_Project &p : projects)
        named += p.scenecount + p.interfacecount;
    EXPECT_EQ(steps, named);
    const ife_interface &bar = extra[3];
    int32_t barEnd = 0;
    for (const ife_layer &l : bar.layers)
        for (const ife_keys &k : l.keys)
            barEnd = std::max(barEnd, k.time);
    // The bar's last key must grow with the step count, within 2 either way. With 71 steps the
    // product is just under 1000, so a last key from 998 to 1001 passes.
    EXPECT_NEAR(barEnd, steps * 14.0845, 2.0);
    // Scenes named by two projects come from the cache.
    EXPECT_NE(log.find("[CACHE] cached load "), std::string::npos);
    // The show file is the built-in timeline.
    std::string text = ReadText(home / "data" / "show.json");
    ShowFile show;
    std::string error;
    ASSERT_TRUE(ParseShowFile(text, show, error)) << error;
    // Both sides go through the same writer, so spacing and layout in show.json do not matter,
    // only the values the parser took from it.
    EXPECT_EQ(ShowFileJson(show), ShowFileJson(BuiltinShow()));
}

TEST_F(ShowData, EveryInterfaceFileWritesBackByteForByte) {
    // The generated files are written by the interface writer: reading one and writing it
    // again gives the very same bytes.
    int files = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(home / "data")) {
        if (e.path().extension() != ".ife") continue;
        SCOPED_TRACE(e.path().filename().string());
        ++files;
        ife_interface ife;
        std::string err;
        ASSERT_TRUE(IfeRead(ife, e.path().string(), err)) << err;
        std::string why;
        EXPECT_TRUE(IfeTextFaithful(ife, why)) << why;
        EXPECT_EQ(IfeText(ife), ReadText(e.path()));
    }
    // The count keeps the test from passing on an empty folder, where the loop would compare
    // nothing.
    EXPECT_GE(files, 14); // the driver's four and every project's
}

TEST_F(ShowData, ScenesAreComplete) {
    int older = 0, scenes = 0;
    for (const auto &entry : fs::directory_iterator(home / "data")) {
        if (entry.path().extension() != ".grv") continue;
        ++scenes;
        SCOPED_TRACE(entry.path().string());
        GRV_SCENE s;
        std::string err;
        ASSERT_TRUE(LoadScene(s, entry.path().string(), err)) << err;
        EXPECT_TRUE(CheckScene(s, entry.path().string(), err)) << err;
        EXPECT_GT(s.camposkeycount, 1);
        EXPECT_GT(s.camtargetkeycount, 0);
        EXPECT_GT(s.objectcount, 0);
        if (s.versionminor == 1) ++older;
        for (int32_t i = 0; i < s.objectcount; ++i) {
            const GRV_OBJECT &o = s.objects[i];
            SCOPED_TRACE(o.name.str());
            // Fatal, because the loop below indexes the neighbour table.
            ASSERT_TRUE(o.neighbours.present());
            // Box casters are closed: every edge has a face across it once the hard edges
            // are welded, so their shadow volumes have no stray silhouette.
            if (!o.castshadow || o.vertexcount != 24) continue;
            // 24 vertices stand for a box whose six sides each have four corners of their own. A
            // neighbour of -1 means no face lies across that edge, which would count as open in
            // the shadow volume.
            for (int32_t f = 0; f < o.facecount; ++f)
                for (int e = 0; e < 3; ++e) {
                    EXPECT_NE(o.neighbours[f][e], -1) << "face " << f << " edge " << e;
                }
        }
    }
    EXPECT_GE(scenes, 4);
    EXPECT_GE(older, 1) << "no format 1.1 scene, so the neighbour search never runs";
}

TEST_F(ShowData, OperatorsStayInsideTheirProjectAndPart) {
    for (size_t i = 0; i < projects.size(); ++i) {
        const FEX_Project &p = projects[i];
        SCOPED_TRACE(kParts[i].path);
        // Every value the part can be handed draws over a cleared depth buffer.
        std::vector<bool> cleared(size_t(kParts[i].maxValue) + 1, false);
        // The limit is cut to a whole number before one slot is added: 671.875 gives 672 slots,
        // for 0 to 671, and 999.99 gives 1000.
        for (const FEX_Operator &op : p.operators) {
            for (const FEX_Key &k : op.keys) {
                EXPECT_LE(k.start, k.end);
                EXPECT_GE(k.start, 0);
                EXPECT_LE(k.start, kParts[i].maxValue) << "key never reached, kind " << op.kind;
                // Only clears with param 4 set count here. The key's end is inclusive and may lie
                // past the last slot: a key from 0 to 1000 fills all 1000 slots of a part that
                // ends at 999. Keys 0 to 500 and 502 to 999 would leave slot 501 unmarked and fail
                // the count below.
                if (op.kind == kFexClear && op.param[4])
                    for (int32_t t = std::max(0, k.start);
                         t <= k.end && t < int32_t(cleared.size()); ++t)
                        cleared[size_t(t)] = true;
            }
            switch (op.kind) {
            case kFexScene:
            case kFexFieldOfView:
                // Fatal where the target later serves as an index into scenes, here for the
                // particle check after the switch.
                ASSERT_LT(op.target, p.scenecount);
                break;
            case kFexObjectRotation:
                ASSERT_LT(op.target, p.scenecount);
                // With param 3 set the rotation applies to all objects, so the object number in
                // the first 16-bit parameter is checked only when it is clear.
                if (!op.param[3]) {
                    EXPECT_LT(op.param16(0), p.scenes[size_t(op.target)].objectcount);
                }
                break;
            case kFexInterface:
                EXPECT_LT(op.target, p.interfacecount);
                break;
            case kFexOverlay:
                // Overlay, capture and both shader kinds each carry a number that must be below 8,
                // but in different places: param 3, param 8 and param 0.
                EXPECT_LT(op.param[3], 8);
                break;
            case kFexCapture:
                EXPECT_LT(op.param[8], 8);
                break;
            case kFexShaderA:
            case kFexShaderB:
                EXPECT_LT(op.param[0], 8);
                break;
            case kFexRing:
                // The next line reads the project's second interface, so fewer than two must end
                // the test first.
                ASSERT_GE(p.interfacecount, 2);
                EXPECT_NE(p.interfaces[1].layers[0].glTexture, 0);
                break;
            }
            // A scene operator with param 0 set needs a particle emitter at object index 2. The
            // object count is tested first, so a shorter scene fails without being indexed past
            // its end.
            if (op.kind == kFexScene && op.param[0]) {
                EXPECT_TRUE(p.scenes[size_t(op.target)].objectcount >= 3 &&
                            p.scenes[size_t(op.target)].objects[2].particle.particleenabled);
            }
        }
        EXPECT_EQ(std::count(cleared.begin(), cleared.end(), false), 0);
    }
}

TEST_F(ShowData, TheShowUsesEveryFeature) {
    std::set<int32_t> kinds;
    std::set<uint8_t> fexCurves, ifeBlends, ifeCurves, colourBits;
    bool random = false, shadows = false, particles = false, burst = false, rotateAll = false;
    bool blur0 = false, blur1 = false;
    std::map<std::string, int> sceneUse;
    bool camera = false, objectTrack = false, lightTrack = false, fog = false, env = false,
         alphaTest = false, scroll = false, transparentPass = false;
    for (const FEX_Project &p : projects) {
        // The set drops repeats within a project, so sceneUse counts projects and not mentions: a
        // scene listed twice in one project and nowhere else still counts as one use.
        std::set<std::string> names;
        for (const GRV_SCENE &s : p.scenes)
            names.insert(s.name.str());
        for (const std::string &n : names)
            ++sceneUse[n];
        for (const FEX_Operator &op : p.operators) {
            kinds.insert(op.kind);
            for (const FEX_Key &k : op.keys) {
                fexCurves.insert(k.curve);
                random |= k.vs == kFexRandomKey;
            }
            if (op.kind == kFexScene) {
                burst |= op.param[0] == 1;
                particles |= op.param[1] == 1;
                shadows |= op.param[2] == 1;
            }
            rotateAll |= op.kind == kFexObjectRotation && op.param[3] == 1;
            blur0 |= op.kind == kFexBlur && op.param[0] == 0;
            blur1 |= op.kind == kFexBlur && op.param[0] != 0;
        }
        for (const GRV_SCENE &s : p.scenes) {
            // Position and target must both move in the same scene; one of each in different
            // scenes does not count.
            camera |= s.camposkeycount > 1 && s.camtargetkeycount > 1;
            for (const GRV_LIGHT &l : s.lights)
                lightTrack |= l.enabled && l.poskeycount > 1;
            for (int32_t i = 0; i < s.objectcount; ++i) {
                const GRV_OBJECT &o = s.objects[i];
                const GRV_MATERIAL &m = s.materials[o.material];
                objectTrack |= o.poskeycount > 1;
                fog |= o.fogenabled;
                // The texture id must be non-zero as well, so a material that merely asks for an
                // environment map is not enough.
                env |= m.envmap && m.envmapid != 0;
                alphaTest |= m.alphatest > 0 && m.textured && m.bpp == 32;
                scroll |= o.visible && (o.texturescroll.x != 0 || o.texturescroll.y != 0);
                transparentPass |= o.passno > 0 && m.blend != 0;
                if (o.particle.particleenabled) {
                    // Keeps the low four bits. They are joined over all emitters further down, so
                    // values 3 and 12 on two different emitters together give the 15 expected
                    // there.
                    colourBits.insert(o.particle.colorattrib & 15);
                    EXPECT_NE(o.particle.particletextureid, 0) << o.name.str();
                }
            }
        }
    }
    for (const ife_interface *i : AllInterfaces())
        for (const ife_layer &l : i->layers) {
            ifeBlends.insert(l.blend);
            for (const ife_keys &k : l.keys)
                ifeCurves.insert(uint8_t(k.interp));
        }

    // These kinds must be present, but others may appear too. The curve and blend sets below are
    // compared whole, so an unexpected value fails there just as a missing one does.
    for (int32_t kind : {1, 6, 7, 1000, 1001, 1002, 1004, 1005, 2001, 2002, 2003, 3000, 4002})
        EXPECT_TRUE(kinds.count(kind)) << "operator kind " << kind;
    EXPECT_TRUE(burst && particles && shadows) << burst << particles << shadows;
    EXPECT_TRUE(rotateAll);
    EXPECT_TRUE(blur0 && blur1);
    EXPECT_TRUE(random);
    EXPECT_EQ(fexCurves, (std::set<uint8_t>{0, 1, 2}));
    EXPECT_EQ(ifeBlends, (std::set<uint8_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ifeCurves, (std::set<uint8_t>{0, 1, 2}));
    int bits = 0;
    for (uint8_t b : colourBits)
        bits |= b;
    EXPECT_EQ(bits, 15) << "particle colour attributes fade, shrink, fade in and grow";
    int shared = 0;
    for (auto &[name, uses] : sceneUse)
        shared += uses > 1;
    EXPECT_GE(shared, 1);
    // On failure the flags print as eight digits in the order of the condition: 11110111 means
    // that only env was not found.
    EXPECT_TRUE(camera && objectTrack && lightTrack && fog && env && alphaTest && scroll &&
                transparentPass)
        << camera << objectTrack << lightTrack << fog << env << alphaTest << scroll
        << transparentPass;
}

TEST_F(ShowData, MusicIsTheShowsLengthAndPlaysInEveryPart) {
    OggVorbis_File vf;
    // Fatal, since the calls below need an opened stream. The later checks on it are non-fatal, so
    // ov_clear is reached and closes the file.
    ASSERT_EQ(ov_fopen((home / "data" / "music.ogg").c_str(), &vf), 0);
    vorbis_info *vi = ov_info(&vf, -1);
    EXPECT_EQ(vi->rate, 44100);
    EXPECT_EQ(vi->channels, 2);
    const int64_t total = ov_pcm_total(&vf, -1);
    double seconds = double(total) / 44100.0;
    EXPECT_NEAR(seconds, 225.0, 0.5);
    // Loudness per part window: nothing silent until the fade at the very end.
    std::vector<double> sum(8, 0), count(8, 0);
    int section = 0;
    int64_t frame = 0;
    float **pcm = nullptr;
    long n;
    // The call returns frames per channel, 0 at the end and a negative number on an error. An
    // error therefore ends the loop as well, and the comparison of frame with total afterwards
    // exposes it.
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
        for (long i = 0; i < n; ++i, ++frame) {
            int part = 0;
            // Picks the last part whose start has been reached, which relies on ascending start
            // times. Milliseconds become frames by 441 / 10, so 1000 ms is frame 44100.
            for (int p = 0; p < 8; ++p)
                if (frame >= int64_t(kPartStartsMs[p]) * 441 / 10) part = p;
            sum[size_t(part)] += double(pcm[0][i]) * pcm[0][i] + double(pcm[1][i]) * pcm[1][i];
            count[size_t(part)] += 2;
        }
    }
    ov_clear(&vf);
    EXPECT_EQ(frame, total);
    for (int p = 0; p < 8; ++p) {
        // A part that received no frames divides by 1 instead of 0, giving a level of 0 that fails
        // the lower bound. A full-scale sine, at about 0.707, would fail the upper one.
        double rms = std::sqrt(sum[size_t(p)] / std::max(1.0, count[size_t(p)]));
        EXPECT_GT(rms, 0.02) << "part " << p + 1;
        EXPECT_LT(rms, 0.7) << "part " << p + 1;
    }
}

TEST(Showmaker, SameInputGivesTheSameFiles) {
    // Everything but the music (whose encoder is deterministic too, but slow to run twice).
    std::string err;
    std::vector<fs::path> dirs;
    for (const char *name : {"same_a", "same_b"}) {
        fs::path d = fs::path(::testing::TempDir()) / name;
        fs::remove_all(d);
        fs::create_directories(d / "data");
        fs::create_directories(d / "textures");
        // The chain stops at the first writer that fails, so err holds that writer's message.
        ASSERT_TRUE(WriteTextures((d / "textures").string(), (d / "data").string(), err) &&
                    WriteScenes((d / "data").string(), err) &&
                    WriteInterfaces((d / "data").string(), err) &&
                    WriteProjects((d / "data").string(), err))
            << err;
        dirs.push_back(d);
    }
    int files = 0;
    for (const char *sub : {"data", "textures"})
        for (const auto &e : fs::directory_iterator(dirs[0] / sub)) {
            ++files;
            EXPECT_EQ(ReadBytes(e.path()), ReadBytes(dirs[1] / sub / e.path().filename()))
                << e.path();
        }
    // Guards against comparing two nearly empty folders and calling them equal.
    EXPECT_GT(files, 20);
}

TEST(Showmaker, RefusesAFolderItCannotWrite) {
    fs::path blocker = fs::path(::testing::TempDir()) / "showmaker_blocker";
    fs::remove_all(blocker);
    // The temporary stream closes at the end of this statement, so the file exists before the
    // program runs. A plain file in the folder's place blocks even root, which permission bits
    // would not.
    std::ofstream(blocker) << "a file where the folder should go";
    CommandResult r = RunCommand(std::string(SHOWMAKER_BIN) + " " + blocker.string() + " 2>&1");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("showmaker: cannot create folder " + (blocker / "data").string()),
              std::string::npos)
        << r.out;

    // Without an argument the program must fail and print its usage; 2>&1 brings error output into
    // the captured text.
    CommandResult usage = RunCommand(std::string(SHOWMAKER_BIN) + " 2>&1");
    EXPECT_NE(usage.code, 0);
    EXPECT_NE(usage.out.find("usage: showmaker DIR"), std::string::npos) << usage.out;
}
