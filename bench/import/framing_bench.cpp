// framing_bench.cpp -- how many models of a corpus show on screen once imported: each file is
// imported with grvtool, then drawn by grvtool view at two times of its camera track, and
// the lit pixels of each picture are counted.
//
//   xvfb-run -a build/bench/import/framing_bench [--grvtool PATH] [--models DIR] [--work DIR]
//
// A picture "shows the model" when 2 % to 95 % of its pixels are lit (a channel sum above
// 30, below the viewer's text band): less is a lost or tiny model, more a camera inside it.
// One line per model, then the totals. Runs for many minutes: it is not part of the tests.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int Run(const std::string &command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Share of lit pixels in a binary PPM the viewer wrote, below its top text band (40 of 240
// rows); -1 when the file cannot be read.
double LitShare(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w <= 0 || h <= 40) return -1;
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
    if (!in) return -1;
    size_t lit = 0;
    for (int y = 40; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            lit += p[0] + p[1] + p[2] > 30;
        }
    return double(lit) / (double(w) * (h - 40));
}

} // namespace

int main(int argc, char **argv) {
    std::string grvtool = "build/grvtool", models = "/usr/share/assimp/models",
                work = "/tmp/framing_bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--grvtool")
            grvtool = argv[i + 1];
        else if (a == "--models")
            models = argv[i + 1];
        else if (a == "--work")
            work = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: framing_bench [--grvtool PATH] [--models DIR] "
                                 "[--work DIR]\n");
            return 1;
        }
    }
    // Pictures, buffers and notes beside the models are not models.
    const std::set<std::string> skip = {".png",  ".jpg",      ".jpeg", ".tga", ".bmp",  ".dds",
                                        ".gif",  ".txt",      ".bin",  ".mtl", ".glsl", ".vert",
                                        ".frag", ".material", ".uc",   ".md",  ".skin", ".max",
                                        ".pdf",  ".html",     ".ktx",  ".xcf", ".psd",  ".h"};
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(models)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext.empty() || skip.count(ext)) continue;
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    fs::create_directories(fs::path(work) / "data");
    const fs::path scene = fs::path(work) / "data" / "model.grv",
                   shot = fs::path(work) / "shot.ppm";
    int imported = 0, shown = 0, dark = 0, full = 0;
    for (const fs::path &f : files) {
        fs::remove(scene);
        // A reader that hangs or crashes costs one model, not the run.
        int code = Run("timeout 120 " + Quote(grvtool) + " import " + Quote(f.string()) + " " +
                       Quote(scene.string()));
        if (code != 0 || !fs::exists(scene)) {
            std::printf("%-70s not imported (exit %d)\n", f.string().c_str(), code);
            continue;
        }
        ++imported;
        double least = 1, most = 0;
        for (int time : {0, 200}) {
            fs::remove(shot);
            Run("timeout 120 " + Quote(grvtool) + " view " + Quote(scene.string()) +
                " --size 320x240 --frames 2 --time " + std::to_string(time) + " --screenshot " +
                Quote(shot.string()));
            double share = LitShare(shot);
            least = std::min(least, share), most = std::max(most, share);
        }
        bool ok = least >= 0.02 && most <= 0.95;
        shown += ok;
        dark += least < 0.02;
        full += most > 0.95;
        std::printf("%-70s lit %5.1f %% to %5.1f %%%s\n", f.string().c_str(), least * 100,
                    most * 100, ok ? "" : (least < 0.02 ? "  LOST" : "  INSIDE"));
        std::fflush(stdout);
    }
    std::printf("files %zu, imported %d, model shown %d (%.1f %%), under 2 %% lit %d, over 95 %% "
                "lit %d\n",
                files.size(), imported, shown, imported ? 100.0 * shown / imported : 0.0, dark,
                full);
    return 0;
}
