// bad_input_test.cpp -- the program run on a small show with one broken file at a time:
// each is refused with one clear line and its exit code, or played around when it can be.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "engine/paths.h"
#include "include/text255.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

void PutInt32(std::vector<uint8_t> &b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A show that plays: the four interfaces the driver loads (no layers) and eight projects
// that each clear the screen with one key.
fs::path GoodShow(const std::string &name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("badinput_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "textures");
    for (const char *f : {"h_blur.ife", "h1_blur.ife", "v_blur.ife", "bar.ife"})
        std::ofstream(dir / "data" / f) << "0\n0\n";
    for (const char *f : {"part1.fex", "part2.fex", "part3.fex", "part3b.fex", "part4.fex",
                          "part5.fex", "part6.fex", "part7.fex"}) {
        FexFileContents contents;
        FEX_Operator clear;
        clear.kind = kFexClear;
        clear.param[3] = 1;
        clear.keys = {FEX_Key{0, 1000, 0, 1000, 1000, 1000}};
        contents.operators = {clear};
        WriteFile(dir / "data" / f, FexEncode(contents));
    }
    return dir;
}

// Part 1's project, naming one scene file.
std::vector<uint8_t> ProjectWithScene(const char *scene) {
    FexFileContents contents;
    contents.scenePaths = {std::string("C:\\show\\data\\") + scene};
    return FexEncode(contents);
}

struct Outcome {
    int code;
    std::string out; // standard output and error
    std::string log;
};

Outcome Play(const fs::path &show) {
    fs::path log = show / "run.log";
    CommandResult r =
        RunCommand(std::string(MORROWEN_BIN) + " -debug --mode 640x480 --frame-step 5000 --data " +
                   show.string() + " --log " + log.string() + " 2>&1");
    return {r.code, r.out, ReadText(log)};
}

// Records which folders anyone opens in the show's home folder, its data and its
// textures (the kernel's own account of the open calls, whichever process makes them).
struct FolderOpens {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::vector<std::pair<int, std::string>> watched;
    explicit FolderOpens(const fs::path &home) {
        for (const char *sub : {"", "data", "textures"}) {
            fs::path dir = home / sub;
            int wd = inotify_add_watch(fd, dir.c_str(), IN_OPEN);
            EXPECT_GE(wd, 0) << dir;
            watched.push_back({wd, std::string(sub)});
        }
    }
    ~FolderOpens() { close(fd); }
    FolderOpens(const FolderOpens &) = delete;
    FolderOpens &operator=(const FolderOpens &) = delete;
    // Every folder opened so far, as a path from the home folder ("." for the home itself).
    std::vector<std::string> Folders() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                auto *e = reinterpret_cast<inotify_event *>(p);
                p += sizeof(inotify_event) + e->len;
                if (!(e->mask & IN_ISDIR)) continue;
                std::string where = ".";
                for (const auto &w : watched)
                    if (w.first == e->wd && !w.second.empty()) where = w.second;
                std::string name = e->len ? std::string(e->name) : "";
                out.push_back(name.empty() ? where : where + "/" + name);
            }
        }
        return out;
    }
};

struct Case {
    const char *name;
    std::function<void(const fs::path &)> breakIt;
    int code;
    const char *message; // on standard error (and in the log)
};

} // namespace

// Files the show cannot do without: refused with one line naming the file and the problem.
TEST(BadInput, RefusedWithOneLineAndExitCode1) {
    const Case cases[] = {
        {"missing_project", [](const fs::path &d) { fs::remove(d / "data/part3.fex"); }, 1,
         "morrowen: cannot read effect project data\\part3.fex (data/part3.fex): No such file "
         "or directory"},
        {"truncated_project_header",
         [](const fs::path &d) { fs::resize_file(d / "data/part1.fex", 200); }, 1,
         "morrowen: data\\part1.fex: too short at offset 0: the header fields need 284 bytes, "
         "the file has 200"},
        {"truncated_project_keys",
         [](const fs::path &d) {
             fs::resize_file(d / "data/part2.fex", fs::file_size(d / "data/part2.fex") - 1);
         },
         1,
         "morrowen: data\\part2.fex: too short at offset 588: the keys of operator 0 need "
         "612 bytes, the file has 611"},
        {"absurd_operator_count",
         [](const fs::path &d) {
             auto b = ReadBytes(d / "data/part1.fex");
             PutInt32(b, 280, 0x7fffffff);
             WriteFile(d / "data/part1.fex", b);
         },
         1,
         "morrowen: data\\part1.fex: operator count 2147483647 at offset 280 is over the limit "
         "of 100000"},
        {"operator_count_in_reach",
         [](const fs::path &d) {
             auto b = ReadBytes(d / "data/part1.fex");
             PutInt32(b, 280, 100000);
             WriteFile(d / "data/part1.fex", b);
         },
         1,
         "morrowen: data\\part1.fex: too short at offset 284: the operator records need "
         "30400284 bytes, the file has 612"},
        {"absurd_key_count",
         [](const fs::path &d) {
             auto b = ReadBytes(d / "data/part1.fex");
             PutInt32(b, 284 + 44, 1000000000);
             WriteFile(d / "data/part1.fex", b);
         },
         1,
         "morrowen: data\\part1.fex: key count 1000000000 of operator 0 at offset 328 is over "
         "the limit of 100000"},
        {"negative_count",
         [](const fs::path &d) {
             auto b = ReadBytes(d / "data/part1.fex");
             PutInt32(b, 272, -1);
             WriteFile(d / "data/part1.fex", b);
         },
         1, "morrowen: data\\part1.fex: negative scene count -1 at offset 272"},
        {"absurd_layer_count",
         [](const fs::path &d) { std::ofstream(d / "data/h_blur.ife") << "1000000\n0\n"; }, 1,
         "morrowen: data\\h_blur.ife: line 1: layer count 1000000 is more than the file holds"},
        {"missing_interface", [](const fs::path &d) { fs::remove(d / "data/v_blur.ife"); }, 1,
         "morrowen: cannot read interface file data\\v_blur.ife (data/v_blur.ife): No such "
         "file or directory"},
        {"missing_scene",
         [](const fs::path &d) { WriteFile(d / "data/part1.fex", ProjectWithScene("hall.grv")); },
         1, "morrowen: data\\part1.fex: scene 0: File (data\\hall.grv) not found."},
        {"truncated_scene",
         [](const fs::path &d) {
             WriteFile(d / "data/part1.fex", ProjectWithScene("hall.grv"));
             // One triangle whose face chunk is cut short: a short chunk ends the file,
             // and the face the counts promise is then missing.
             std::vector<uint8_t> scene = FileBuilder::OneTriangle().bytes;
             scene.resize(scene.size() - 4);
             WriteFile(d / "data/hall.grv", scene);
         },
         1,
         "morrowen: data\\part1.fex: scene 0: scene file data\\hall.grv: object 0 (Tri): "
         "faces missing (1 expected)"},
        {"empty_scene",
         [](const fs::path &d) {
             WriteFile(d / "data/part1.fex", ProjectWithScene("hall.grv"));
             WriteFile(d / "data/hall.grv", std::string());
         },
         1,
         "morrowen: data\\part1.fex: scene 0: scene file data\\hall.grv: not a scene file (the "
         "file is empty)"},
        {"noise_scene",
         [](const fs::path &d) {
             WriteFile(d / "data/part1.fex", ProjectWithScene("hall.grv"));
             WriteFile(d / "data/hall.grv", std::string(4096, '\x9c'));
         },
         1,
         "morrowen: data\\part1.fex: scene 0: scene file data\\hall.grv: not a scene file (no "
         "chunk in it)"},
        // Data files that are not regular files, or larger than their kind's limit: refused
        // before anything is read from them.
        {"show_file_is_dev_zero",
         [](const fs::path &d) { fs::create_symlink("/dev/zero", d / "data/show.json"); }, 1,
         "morrowen: cannot read data/show.json: not a regular file (a device)"},
        {"show_file_is_a_fifo",
         [](const fs::path &d) { ASSERT_EQ(mkfifo((d / "data/show.json").c_str(), 0600), 0); }, 1,
         "morrowen: cannot read data/show.json: not a regular file (a FIFO)"},
        {"show_file_too_large",
         [](const fs::path &d) {
             WriteFile(d / "data/show.json", std::string("{}"));
             fs::resize_file(d / "data/show.json", (16u << 20) + 1);
         },
         1, "morrowen: cannot read data/show.json: file too large (the limit is 16 MB)"},
        {"too_many_parts",
         [](const fs::path &d) {
             std::string parts;
             for (int i = 0; i < 10001; ++i)
                 parts += std::string(i ? "," : "") +
                          "{\"project\":\"part1.fex\",\"start_ms\":" + std::to_string(i) +
                          ",\"end_ms\":" + std::to_string(i + 1) + ",\"divisor\":1}";
             WriteFile(d / "data/show.json",
                       "{\"title\":\"t\",\"length_ms\":20000,\"parts\":[" + parts + "]}");
         },
         1, "morrowen: data/show.json: parts: 10001 parts, over the limit of 10000"},
        {"interface_is_dev_urandom",
         [](const fs::path &d) {
             fs::remove(d / "data/h_blur.ife");
             fs::create_symlink("/dev/urandom", d / "data/h_blur.ife");
         },
         1,
         "morrowen: cannot read interface file data\\h_blur.ife (data/h_blur.ife): not a "
         "regular file (a device)"},
        {"interface_too_large",
         [](const fs::path &d) { fs::resize_file(d / "data/bar.ife", (16u << 20) + 1); }, 1,
         "morrowen: cannot read interface file data\\bar.ife (data/bar.ife): file too large (the "
         "limit is 16 MB)"},
        {"project_too_large",
         [](const fs::path &d) { fs::resize_file(d / "data/part4.fex", (64u << 20) + 1); }, 1,
         "morrowen: cannot read effect project data\\part4.fex (data/part4.fex): file too large "
         "(the limit is 64 MB)"},
        {"scene_is_a_fifo",
         [](const fs::path &d) {
             WriteFile(d / "data/part1.fex", ProjectWithScene("hall.grv"));
             ASSERT_EQ(mkfifo((d / "data/hall.grv").c_str(), 0600), 0);
         },
         1,
         "morrowen: data\\part1.fex: scene 0: scene file data\\hall.grv: not a regular file (a "
         "FIFO)"},
        // Bytes of the file quoted in the message reach neither the terminal nor the log raw.
        {"control_bytes_in_interface",
         [](const fs::path &d) {
             WriteFile(d / "data/h_blur.ife", std::string("1\x1b[2J\0x\x7f\n0\n", 11));
         },
         1,
         "morrowen: data\\h_blur.ife: line 1: bad layer count \"1\\x1b[2J\\x00x\\x7f\" (a whole "
         "number is expected)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path show = GoodShow(c.name);
        c.breakIt(show);
        Outcome r = Play(show);
        for (const std::string *text : {&r.out, &r.log})
            for (char ch : *text)
                EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f)
                    << "a control byte came through: " << Printable(*text);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // One error line, and the same problem in the log.
        size_t first = r.out.find("morrowen: ");
        EXPECT_EQ(r.out.find("morrowen: ", first + 1), std::string::npos) << r.out;
        EXPECT_NE(r.log.find(c.message + std::strlen("morrowen: ")), std::string::npos) << r.log;
    }
}

// Files the show can do without: a warning, and the show plays to its end.
TEST(BadInput, PlayedAroundWithAWarningAndExitCode0) {
    const Case cases[] = {
        {"music_not_ogg",
         [](const fs::path &d) { std::ofstream(d / "data/music.ogg") << "RIFF\0\0\0\0WAVEfmt "; },
         0, "cannot play data/music.ogg; the show goes on without music"},
        {"music_empty", [](const fs::path &d) { std::ofstream(d / "data/music.ogg"); }, 0,
         "cannot play data/music.ogg; the show goes on without music"},
        {"music_ogg_not_vorbis",
         [](const fs::path &d) {
             // A well-formed first Ogg page whose stream is not Vorbis.
             std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0,   2,   0,   0,   0,   0,  0, 0, 0,
                                          0,   1,   0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0,
                                          1,   8,   'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
             WriteFile(d / "data/music.ogg", page);
         },
         0, "cannot play data/music.ogg; the show goes on without music"},
        {"unreadable_image",
         [](const fs::path &d) {
             std::ofstream(d / "data/bar.ife")
                 << "1\n0\nbroken.tga\n\n\n1\n0\n0 512 384 0 0 100 10 255 255 255 255\n";
             std::ofstream(d / "textures/broken.tga") << "this is not an image";
         },
         0, "Error occoured ! Texture Loader Error. ( textures/broken.tga )"},
        // A FIFO would block the music's open for ever.
        {"music_is_a_fifo",
         [](const fs::path &d) { ASSERT_EQ(mkfifo((d / "data/music.ogg").c_str(), 0600), 0); }, 0,
         "cannot play data/music.ogg; the show goes on without music"},
        // An operator aimed past the project's lists draws nothing: said once for the project.
        {"target_past_the_interfaces",
         [](const fs::path &d) {
             FexFileContents contents;
             contents.interfacePaths = {"h_blur.ife"};
             FEX_Operator draw;
             draw.kind = kFexInterface;
             draw.target = 3;
             draw.keys = {FEX_Key{0, 1000, 0, 0, 1000, 1000}};
             contents.operators = {draw};
             WriteFile(d / "data/part2.fex", FexEncode(contents));
         },
         0,
         "warning: data\\part2.fex: operators[0].target: interface 3 is not among the project's 1 "
         "interface (0 to 0); it draws nothing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path show = GoodShow(c.name);
        c.breakIt(show);
        Outcome r = Play(show);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE((r.out + r.log).find(c.message), std::string::npos) << r.out << r.log;
    }
}

// Opens of each file in a folder, by name, as the kernel reports them.
struct FileOpens {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit FileOpens(const fs::path &dir) {
        EXPECT_GE(inotify_add_watch(fd, dir.c_str(), IN_OPEN), 0);
    }
    ~FileOpens() { close(fd); }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;
    std::map<std::string, int> Count() {
        std::map<std::string, int> out;
        alignas(inotify_event) char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            for (char *p = buf; p < buf + n;) {
                auto *e = reinterpret_cast<inotify_event *>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->len && !(e->mask & IN_ISDIR)) ++out[e->name];
            }
        return out;
    }
};

// Many parts naming one project, whose interface and scene many projects name: each file
// is read once, however many parts name it, and the show plays.
TEST(BadInput, AFileNamedByManyPartsIsReadOnce) {
    fs::path show = GoodShow("read_once");
    FexFileContents one;
    one.interfacePaths = {"one.ife"};
    one.scenePaths = {"one.grv"};
    FEX_Operator draw;
    draw.kind = kFexInterface;
    draw.keys = {FEX_Key{0, 1000, 0, 0, 1000, 1000}};
    one.operators = {draw};
    WriteFile(show / "data/one.fex", FexEncode(one));
    FexFileContents other = one; // a second project naming the same interface and scene
    WriteFile(show / "data/other.fex", FexEncode(other));
    std::ofstream(show / "data/one.ife")
        << "1\n0\n\n\n\n1\n0\n0 512 384 0 0 100 10 255 255 255 255\n";
    WriteFile(show / "data/one.grv", FileBuilder::OneTriangle().bytes);
    std::string parts;
    const int kParts = 300;
    for (int i = 0; i < kParts; ++i)
        parts += std::string(i ? "," : "") + "{\"project\":\"" + (i % 2 ? "other" : "one") +
                 ".fex\",\"start_ms\":" + std::to_string(i * 10) +
                 ",\"end_ms\":" + std::to_string(i * 10 + 10) + ",\"divisor\":1}";
    WriteFile(show / "data/show.json",
              "{\"title\":\"t\",\"length_ms\":3000,\"parts\":[" + parts + "]}");
    FileOpens opens(show / "data");
    Outcome r = Play(show);
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, int> count = opens.Count();
    EXPECT_EQ(count["one.ife"], 1);
    EXPECT_EQ(count["one.grv"], 1);
    // The loading bar's count reads each project once more, before the loading.
    EXPECT_LE(count["one.fex"], 2);
    EXPECT_LE(count["other.fex"], 2);
    EXPECT_GE(count["one.fex"], 1);
}

// SIGTERM while a long show loads ends the loading, not only the show after it.
TEST(BadInput, SigtermDuringTheLoadingEndsIt) {
    fs::path show = GoodShow("sigterm_loading");
    FexFileContents one;
    one.interfacePaths = {"one.ife", "one.ife", "one.ife", "one.ife"};
    WriteFile(show / "data/one.fex", FexEncode(one));
    std::ofstream(show / "data/one.ife") << "0\n0\n";
    std::string parts;
    const int kParts = 10000; // 40 000 loading steps, each drawn
    for (int i = 0; i < kParts; ++i)
        parts += std::string(i ? "," : "") +
                 "{\"project\":\"one.fex\",\"start_ms\":" + std::to_string(i) +
                 ",\"end_ms\":" + std::to_string(i + 1) + ",\"divisor\":1}";
    WriteFile(show / "data/show.json",
              "{\"title\":\"t\",\"length_ms\":10000,\"parts\":[" + parts + "]}");
    const fs::path log = show / "run.log";
    // Started in the background; the signal goes once the log shows the projects loading.
    CommandResult r = RunCommand(
        std::string(MORROWEN_BIN) + " -debug --mode 640x480 --frame-step 5000 --data " +
        show.string() + " --log " + log.string() + " > " + (show / "out.txt").string() +
        " 2>&1 & pid=$!; " + "for i in $(seq 1200); do grep -q 'one.ife' " + log.string() +
        " 2>/dev/null && break; sleep 0.05; done; " + "kill -TERM $pid; wait $pid; echo code=$?");
    EXPECT_NE(r.out.find("code=143"), std::string::npos) << r.out;
    const std::string said = ReadText(show / "out.txt"), logged = ReadText(log);
    EXPECT_NE(said.find("stopped by SIGTERM"), std::string::npos) << said;
    size_t loads = 0;
    for (size_t at = logged.find("[ife] load: data\\one.ife"); at != std::string::npos;
         at = logged.find("[ife] load: data\\one.ife", at + 1))
        ++loads;
    EXPECT_GT(loads, 0u);
    EXPECT_LT(loads, size_t(kParts) * 4) << "the loading ran to its end";
}

// Names that the file system would take for a folder: ".", "..", nothing, a path whose
// 255-character cut ends in "\..", and names that a NUL byte cuts down to one of those. No
// such name reaches an open call: a scene or an interface refuses its project, a texture is
// the loader's error and its layer draws untextured.
TEST(BadInput, NamesOfFoldersAreRefusedBeforeAnythingIsOpened) {
    const std::string cut255 = std::string(252, 'a') + "\\..zzz";
    const std::string names[] = {
        "..", ".", "", cut255, std::string("..\0.grv", 6), std::string("\0x.grv", 6)};
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string &name = names[i];
        // What the loader sees once the name is cut and reduced to its last component. The
        // messages carry it whole; a NUL byte in it ends the line where it stands.
        const std::string base(BaseName(Cut255(name)));
        auto upToNul = [](const std::string &line) { return line.substr(0, line.find('\0')); };
        const std::string shown = upToNul(base);
        SCOPED_TRACE("name " + std::to_string(i) + " \"" + shown + "\"");
        fs::path show = GoodShow("folder_name_" + std::to_string(i));
        const std::vector<uint8_t> good = ReadBytes(show / "data/part1.fex");
        FolderOpens opens(show);
        ASSERT_TRUE(opens.Folders().empty());

        FexFileContents scene;
        scene.scenePaths = {name};
        WriteFile(show / "data/part1.fex", FexEncode(scene));
        Outcome r = Play(show);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find(upToNul("morrowen: data\\part1.fex: scene 0: File (data\\" + base +
                                     ") not found.")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(opens.Folders(), std::vector<std::string>{}) << "scene";

        FexFileContents ife;
        ife.interfacePaths = {name};
        WriteFile(show / "data/part1.fex", FexEncode(ife));
        r = Play(show);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find(upToNul("morrowen: data\\part1.fex: interface 0: cannot read "
                                     "interface file data\\" +
                                     base + " (data/" + base + "): not a file name")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(opens.Folders(), std::vector<std::string>{}) << "interface";

        WriteFile(show / "data/part1.fex", good);
        std::ofstream(show / "data/bar.ife", std::ios::binary)
            << "1\n0\n"
            << name << "\n\n\n1\n0\n0 512 384 0 0 100 10 255 255 255 255\n";
        r = Play(show);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.log.find("Error occoured ! Texture Loader Error. ( textures/" + shown),
                  std::string::npos)
            << r.log;
        EXPECT_EQ(opens.Folders(), std::vector<std::string>{}) << "texture";
    }
}
