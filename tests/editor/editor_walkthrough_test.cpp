// The README's walkthrough "A show in the editor", clicked and typed through --script: from
// the show `grvtool new` makes, a part is added, a model imported into it, a scene operator
// and an interface operator added by kind, a text layer given to the interface, the keys put
// on the music's beat, the show saved and exported, all in the editor. The saved files are
// read back through grvtool's dumps and the video through libavformat.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "effects/show_file.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/editor/running_editor.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "tests/support/video_decode.h"

#include <stb/stb_image.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A cube of side 2 (a tower three times as tall when tall) in one colour, as an OBJ with its
// material.
void WriteBox(const fs::path &dir, const std::string &name, const char *colour, bool tall) {
    const char *top = tall ? "5" : "1";
    std::ofstream(dir / (name + ".mtl")) << "newmtl paint\nKd " << colour << "\n";
    std::ofstream obj(dir / (name + ".obj"));
    obj << "mtllib " << name << ".mtl\no " << name << "\nusemtl paint\n";
    for (int i = 0; i < 8; ++i)
        obj << "v " << (i == 1 || i == 2 || i == 5 || i == 6 ? "1" : "-1") << " "
            << (i == 2 || i == 3 || i == 6 || i == 7 ? top : "-1") << " " << (i < 4 ? "-1" : "1")
            << "\n";
    obj << "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
           "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
}

json Dump(const std::string &what, const fs::path &file) {
    CommandResult r = RunCommand("'" GRVTOOL_BIN "' " + what + " dump '" + file.string() + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    return json::parse(r.out, nullptr, false);
}

// Where things are in the editor's window at 1280 x 1024. The picture (1280 x 1024, scaled to
// 900 x 720 from (0, 63)) is left of the operator panel (x 900 on) and above the timeline;
// the timeline's strip runs over the show's 20 s from x 8 to 1272.
int StripX(double seconds) { return static_cast<int>(8 + seconds / 20 * 1264); }
constexpr int kRulerY = 926, kClipY = 960;
// The window pixel of a point of the interfaces' 1024 x 768 screen (y up).
std::string Picture(int x, int y) {
    return std::to_string(x * 900 / 1024) + " " + std::to_string(63 + (768 - y) * 720 / 768);
}
// The operator panel's key bars span the part's values from x 908 to 1256.
int BarX(int value) { return 908 + value * 348 / 1000; }

// Share of the pixels of a w-wide frame, every fourth in both directions, inside the
// rectangle from (x0, y0) to (x1, y1) (y down) that pass.
template <class F>
double Share(const std::vector<uint8_t> &rgb, int w, int x0, int y0, int x1, int y1, F pass) {
    size_t n = 0, all = 0;
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4, ++all)
            n += pass(&rgb[(static_cast<size_t>(y) * w + x) * 3]);
    return all ? double(n) / all : 0;
}
bool Green(const uint8_t *p) { return p[1] > 60 && p[0] < 40 && p[2] < 40; }
bool White(const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// The starting point: in root, a red box and a green tower as OBJ models, 20 s of clicks at
// 120 beats a minute (the first at 250 ms), and the show grvtool new makes of the box and the
// clicks (a 4 s title card, then the box to 20 s), in root/myshow.
fs::path NewShow(const fs::path &root) {
    fs::remove_all(root);
    fs::create_directories(root / "start");
    WriteBox(root, "box", "1 0 0", false);
    WriteBox(root, "tower", "0 1 0", true);
    WriteFile(root / "track.ogg", ClickTrackOgg(120, 250, 20));
    const fs::path home = root / "myshow";
    CommandResult r = RunCommand("'" GRVTOOL_BIN "' new '" + home.string() + "' --model '" +
                                 (root / "box.obj").string() + "' --music '" +
                                 (root / "track.ogg").string() + "' --length 20 2>&1");
    EXPECT_EQ(r.code, 0) << r.out;
    return home;
}

TEST(EditorWalkthrough, AShowMadeInTheEditorAloneIsSavedAndExported) {
    const fs::path root = fs::path(::testing::TempDir()) / "editor_walkthrough";
    const fs::path home = NewShow(root), data = home / "data";
    ASSERT_TRUE(fs::exists(data / "show.json"));

    // The steps of the walkthrough, a few frames apart (a pop-up shows a frame after its
    // button is clicked).
    const std::string script =
        // Detect, on the transport row; the music's 20 s take well under the 300 frames.
        "1:key space; 3:click 1094 863; "
        // The model part's right edge dragged to about 15.8 s (it snaps to a beat); the
        // playhead to 17.2 s (17.25, on the beat), Add part on the part row.
        "300:drag 1270 " +
        std::to_string(kClipY) + " " + std::to_string(StripX(15.8)) + " " + std::to_string(kClipY) +
        "; 306:click " + std::to_string(StripX(17.2)) + " " + std::to_string(kRulerY) +
        "; 310:click 373 886; "
        // Files (under the operator list): the tower imported, a new interface named.
        "314:click 950 404; 318:click 980 530; 320:type " +
        (root / "tower.obj").string() +
        "; 322:click 1130 530; 326:click 1010 524; 328:type words.ife; 330:click 1165 524; "
        // Add operator... twice: a scene (its name in the kind chooser), then an interface
        // (what it does, beside the name); the chooser lies over the picture.
        "334:click 920 122; 340:click 680 223; 346:click 920 165; 352:click 820 283; "
        // The scene's key to start a beat into the part, the interface's two beats in.
        "356:drag 910 143 " +
        std::to_string(BarX(250)) + " 143; 362:drag 910 186 " + std::to_string(BarX(500)) +
        " 186; "
        // Down to the interface's layers: Add layer; the title's image as its texture, added
        // on; its text line; dragged up in the picture, widened by its right edge.
        "374:wheel 1000 700 -10; 376:wheel 1000 700 -10; 378:wheel 1000 700 -10; "
        "382:click 945 744; 386:wheel 1000 700 -10; 388:wheel 1000 700 -10; "
        "392:click 1000 681; 394:type title.tga; 395:key return; "
        "398:click 1000 727; 400:type TOWER; 401:key return; 404:click 1000 704; "
        "408:click 950 745; 412:drag " +
        Picture(512, 384) + " " + Picture(512, 664) + "; 418:drag " + Picture(640, 664) + " " +
        Picture(708, 664) +
        "; "
        // Saved; the part looped; Export..., the loop range, Export.
        "424:key ctrl+s; 426:key l; 428:click 1221 863; 434:click 545 567; 438:click 428 590";
    auto editor = StartEditor(home, root / "start", "1280x1024", script);
    ASSERT_TRUE(editor->started());
    ASSERT_TRUE(editor->WaitFor("[editor] exported", 300)) << editor->output();
    editor->Signal(SIGTERM);
    EXPECT_EQ(editor->Finish(), 143) << editor->output(); // nothing unsaved: no recovery
    const std::string &out = editor->output();
    const std::vector<std::string> said = {"[editor] beat found: ",
                                           "[editor] timeline: added part (part.fex) at 0:17.2",
                                           "[editor] import: " + (root / "tower.obj").string() +
                                               ": 12 triangles",
                                           "[editor] added tower.grv to part",
                                           "[editor] new interface words.ife in part",
                                           "[editor] added operator 2 (scene) to part",
                                           "[editor] added operator 3 (interface) to part",
                                           "[editor] saved part, words.ife, the timeline"};
    for (const std::string &line : said)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("[editor] picked"), std::string::npos) << out; // no click fell through
    EXPECT_NE(out.find("[editor] exported 60 frames (2.00 s) to " + (home / "show.mp4").string()),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(home / "editor-recovery.cbor"));

    // The show file: the beat found, the new part after the shortened model part, starting
    // on a beat.
    ShowFile show;
    std::string why;
    ASSERT_TRUE(ParseShowFile(ReadText(data / "show.json"), show, why)) << why;
    EXPECT_NEAR(show.bpm, 120, 0.5);
    EXPECT_NEAR(show.beatMs, 250, 10);
    ASSERT_EQ(show.parts.size(), 3u);
    const ShowPart &part = show.parts[2];
    EXPECT_EQ(part.project, "part.fex");
    EXPECT_LE(show.parts[1].end, part.start);
    EXPECT_NEAR(part.start, 17250, 10);
    EXPECT_EQ(part.end - part.start, 2000u); // whole seconds, up to the show's end
    const double beat = 60000 / show.bpm;
    auto offBeat = [&](double ms) {
        const double in = std::fmod(ms - show.beatMs, beat);
        return std::min(in, beat - in);
    };
    EXPECT_LT(offBeat(part.start), 1.0);

    // The part's project: the imported scene and the new interface, the two operators by
    // kind targeting them, their keys starting on the beat (within a value step).
    const json fex = Dump("fex", data / "part.fex");
    ASSERT_TRUE(fex.is_object());
    EXPECT_EQ(fex["scenes"][0]["path"], "tower.grv");
    EXPECT_EQ(fex["interfaces"][0]["path"], "words.ife");
    ASSERT_EQ(fex["operators"].size(), 4u);
    const json &scene = fex["operators"][2], &words = fex["operators"][3];
    EXPECT_EQ(scene["kind"], "scene");
    EXPECT_EQ(scene["target"], 0);
    EXPECT_EQ(words["kind"], "interface");
    EXPECT_EQ(words["target"], 0);
    ASSERT_EQ(scene["keys"].size(), 1u);
    ASSERT_EQ(words["keys"].size(), 1u);
    const int sceneFrom = scene["keys"][0]["start"], wordsFrom = words["keys"][0]["start"];
    EXPECT_NEAR(sceneFrom, 250, 2);
    EXPECT_NEAR(wordsFrom, 500, 2);
    for (int from : {sceneFrom, wordsFrom})
        EXPECT_LE(offBeat(part.start + from * double(part.divisor)), part.divisor) << from;
    EXPECT_TRUE(fs::exists(data / "tower.grv"));

    // The interface: one layer of the title's image, added, with its text line, moved up and
    // widened by 68 units (60 window pixels) to the right.
    const json ife = Dump("ife", data / "words.ife");
    ASSERT_TRUE(ife.is_object());
    ASSERT_EQ(ife["layers"].size(), 1u);
    const json &layer = ife["layers"][0];
    EXPECT_EQ(layer["texName"], "title.tga");
    EXPECT_EQ(layer["text2"], "TOWER");
    EXPECT_EQ(layer["blend"], 1);
    ASSERT_EQ(layer["keys"].size(), 1u);
    const json &key = layer["keys"][0];
    EXPECT_NEAR(key["y"].get<double>(), 664, 3);
    EXPECT_NEAR(key["width"].get<double>(), 256 + 68, 3);
    EXPECT_NEAR(key["x"].get<double>(), 512 + 34, 3); // the left edge stays
    EXPECT_EQ(key["height"].get<double>(), 192);

    // The video of the looped part: black before the first beat in, then the tower, then the
    // text over its top from two beats in, where the layer lies (y down from the top).
    DecodedVideo video;
    ASSERT_TRUE(DecodeVideo(home / "show.mp4", video, why)) << why;
    ASSERT_EQ(video.frames.size(), 60u);
    const int w = video.width, h = video.height;
    ASSERT_EQ(w, 1280);
    auto frame = [&](double ms) { return video.frames[size_t((ms - part.start) * 30 / 1000)]; };
    auto all = [&](const std::vector<uint8_t> &rgb, bool (*pass)(const uint8_t *)) {
        return Share(rgb, w, 0, 0, w, h, pass);
    };
    const double lx = key["x"].get<double>() * w / 1024, lw = key["width"].get<double>() * w / 1024;
    const double ly = (768 - key["y"].get<double>()) * h / 768, lh = 192.0 * h / 768;
    auto textShare = [&](const std::vector<uint8_t> &rgb) {
        return Share(rgb, w, int(lx - lw / 2), int(ly - lh / 2), int(lx + lw / 2), int(ly + lh / 2),
                     White);
    };
    const std::vector<uint8_t> &before = frame(part.start + 230), &tower = frame(part.start + 730),
                               &text = frame(part.start + 1500);
    EXPECT_LT(all(before, Green), 0.001);
    EXPECT_LT(all(before, White), 0.001);
    EXPECT_GT(all(tower, Green), 0.05);
    EXPECT_LT(textShare(tower), 0.01);
    EXPECT_GT(all(text, Green), 0.05);
    EXPECT_GT(textShare(text), 0.1);
}

// Files, on the title part (its project names card.ife): a model that cannot be imported is
// said in red under the fields and in the log, and changes nothing.
TEST(EditorWalkthrough, AModelThatCannotBeImportedIsSaidAndChangesNothing) {
    const fs::path root = fs::path(::testing::TempDir()) / "editor_badimport";
    const fs::path home = NewShow(root);
    std::ofstream(root / "broken.obj") << "this is not a model\n";
    auto everyFile = [&] {
        std::map<fs::path, std::vector<uint8_t>> bytes;
        for (const auto &e : fs::recursive_directory_iterator(home))
            if (e.is_regular_file()) bytes[e.path()] = ReadBytes(e.path());
        return bytes;
    };
    const auto before = everyFile();
    auto editor = StartEditor(home, root / "start", "1280x1024",
                              "1:key space; 3:click 950 404; 7:click 980 547; 9:type " +
                                  (root / "broken.obj").string() +
                                  "; 11:click 1130 547; 15:key shift+f12; 17:key escape");
    ASSERT_TRUE(editor->started());
    EXPECT_EQ(editor->Finish(), 0) << editor->output(); // nothing to ask about on leaving
    const std::string &out = editor->output();
    EXPECT_NE(out.find("[editor] import failed: grvtool: " + (root / "broken.obj").string() +
                       ": no triangles in the model"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("[editor] added"), std::string::npos) << out;
    EXPECT_EQ(everyFile(), before);
    // The reason in red under the import's options field.
    fs::path shot;
    for (const auto &e : fs::directory_iterator(root / "start"))
        if (e.path().filename().string().rfind("window_", 0) == 0) shot = e.path();
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << out;
    size_t red = 0;
    for (int y = 585; y < 620; ++y)
        for (int x = 905; x < 1260; ++x) {
            const unsigned char *p = px + (static_cast<size_t>(y) * w + x) * 3;
            red += p[0] > 180 && p[1] < 120 && p[2] < 120;
        }
    stbi_image_free(px);
    EXPECT_GT(red, 200u);
}

} // namespace
