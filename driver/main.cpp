// main.cpp -- command line of the show program.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/offline_modes.h"
#include "driver/picture_options.h"
#include "driver/script_input.h"
#include "driver/show.h"
#include "effects/startup.h"
#include "driver/signals.h"
#include "driver/timeline.h"
#include "driver/window_picture.h"
#include "engine/modules.h"
#include "engine/paths.h"
#include "modules/base/base.h"
#include "modules/setup/setup.h"

namespace {

// The resolution bit for a mode text, or 0 for a size of its own.
uint32_t ModeBit(const std::string &mode) {
    // An exact match on the text: a size such as 1600x900 gives 0, and main then parses it as
    // width and height.
    if (mode == "640x480") return kOpt640;
    if (mode == "800x600") return kOpt800;
    if (mode == "1024x768") return kOpt1024;
    if (mode == "1280x1024") return kOpt1280;
    if (mode == "desktop") return kOptDesktop;
    return 0;
}

// Where the show is when neither --data nor $MORROWEN_DATA says: beside the program when
// its folder holds "data" (a release, started from any folder), else the current folder.
std::string DefaultDataDir() {
    // The error code form of is_directory answers false for a missing or unreadable folder instead
    // of throwing.
    std::error_code ec;
    const std::filesystem::path exe = ProgramFile();
    if (!exe.empty() && std::filesystem::is_directory(exe.parent_path() / "data", ec))
        return exe.parent_path().string();
    return "./";
}

} // namespace

// Turns the command line into ShowSettings and runs the show. Parsing and checks come first, then
// the option word (from the setup dialog, or built from the options), then the switch into the
// home folder, and last RunShow, whose result is the exit code. A refused command line ends with
// 2, a cancelled setup with 0, a home folder that cannot be entered with 1.
int main(int argc, char **argv) {
    InstallStopSignals(); // before SDL, which would otherwise take SIGINT and SIGTERM
    StartupUnits(argc, argv);

    ShowSettings settings;
    // "-debug" counts only as the very first argument.
    std::vector<std::string> args;
    // CLI11 takes a vector with the arguments in reverse and reads from its back. The first
    // argument is therefore the last element, which the pop_back calls below remove, as the parser
    // is given no -debug or -edit.
    for (int i = argc - 1; i >= 1; --i)
        args.emplace_back(argv[i]);
    if (argc > 1 && std::strcmp(argv[1], "-debug") == 0) {
        settings.debug = true;
        args.pop_back();
    } else if (argc > 1 && std::strcmp(argv[1], "-edit") == 0) {
        settings.debug = settings.edit = true; // the editor keeps the show maker's keys
        args.pop_back();
    }

    CLI::App app{"morrowen by KELVAR: a real-time OpenGL show with music (225 seconds, or as long\n"
                 "as the show file data/show.json says).\n"
                 "With no setup option it first shows the setup dialog.",
                 "morrowen"};
    app.footer(
        "-edit, given as the very first argument, opens the show editor over the show\n"
        "(panels, E hides them; Ctrl+S save, Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo).\n"
        "-debug, given as the very first argument, turns on the show maker's keys:\n"
        "  Right/Left 1 s, Page Down/Page Up 5 s, Home back to the start\n"
        "  Space pause/resume, L loop the current part, Tab overlay (time, part,\n"
        "  frame rate), F5 reload changed files, F12 screenshot (PNG in the folder\n"
        "  the program was started from).\n"
        "Escape or Alt+F4 ends the show. SIGINT or SIGTERM stops it after the frame being drawn\n"
        "(exit code 130 or 143); a second one ends the program at once.");
    std::string mode, optionsText, logTarget = "morrowen.log";
    bool fullscreen = false, vsync = false;
    const char *envData = std::getenv("MORROWEN_DATA");
    // A variable that is set but empty counts as unset. The result is the default that --data
    // overwrites.
    std::string dataDir = envData && *envData ? envData : DefaultDataDir();
    app.add_option("--mode", mode,
                   "Window size: 640x480, 800x600, 1024x768, 1280x1024 (drawn as made), any "
                   "other WxH from 320x240 to the desktop's or desktop (the 4:3 picture between "
                   "black bars)");
    app.add_flag("--fullscreen", fullscreen,
                 "Play full screen at the desktop's own resolution (the display mode is left "
                 "alone; the 4:3 picture between black bars)");
    app.add_flag("--vsync", vsync, "Wait for vertical sync between frames");
    app.add_option("--one-pass", settings.onePass,
                   "Runs of added interface layers over one texture (a blur's copies) in one "
                   "shader pass: on, off, or auto (default: on unless the GL is a software "
                   "renderer, where the layers draw faster)")
        ->check(CLI::IsMember({"auto", "on", "off"}));
    app.add_option("--options", optionsText,
                   "Setup option word (decimal or 0x hex): 0x01 full screen, 0x02 vsync, "
                   "0x08 640x480, 0x10 800x600, 0x20 1024x768, 0x40 1280x1024, 0x80 the "
                   "desktop's size");
    app.add_option("--data", dataDir,
                   "Home directory holding \"data\" and \"textures\" (default: $MORROWEN_DATA, "
                   "else the program's folder when it holds \"data\", else the current "
                   "directory)");
    app.add_option("--log", logTarget, "Log file, or - for standard error (default: morrowen.log)");
    app.add_option("--frame-step", settings.frameStep,
                   "Play on a virtual clock that advances this many ms per frame")
        ->check(CLI::Range(1u, 225000u));
    app.add_option("--capture", settings.captureDir,
                   "Write the show as PNG frames into this folder (no sound, no waiting)");
    app.add_option("--export", settings.exportFile,
                   "Write the show as a video file with its music: .mp4 (H.264, AAC), .mkv "
                   "(H.264, Vorbis) or .webm (VP9, Opus)");
    // 63 is the limit of the widest codec; the export's own check narrows it by container, so 60
    // passes here but is refused for .mp4.
    app.add_option("--crf", settings.crf,
                   "Video quality of --export, lower is better (H.264 0-51, default 20; VP9 "
                   "0-63, default 32)")
        ->check(CLI::Range(0, 63));
    app.add_option("--preset", settings.preset,
                   "H.264 speed preset of --export to .mp4 or .mkv: ultrafast, superfast "
                   "(default), veryfast, faster, fast, medium, slow, slower, veryslow, placebo");
    app.add_option("--profile", settings.profileFile,
                   "Time every frame on the virtual clock: a table per part on standard "
                   "output and every frame in this JSON file");
    std::string frameSize;
    app.add_option("--size", frameSize,
                   "Frame size of --capture, --export and --profile, 320x240 to 3840x2160 (even "
                   "for --export), drawn off screen; the 4:3 picture is centred between black "
                   "bars (default: the window's size)");
    app.add_option("--ssaa", settings.ssaa,
                   "Supersampling of offline runs: each frame drawn at N times the width and "
                   "height and averaged down (1 to 4, default 1)");
    app.add_option("--motion-blur", settings.motionBlur,
                   "Motion blur of offline runs: each frame the average of N drawings over the "
                   "shutter (1 to 16, default 1)");
    app.add_option("--shutter", settings.shutter,
                   "With --motion-blur: the part of a frame time the drawings span (0 to 1, "
                   "default 0.5)");
    app.add_option("--fps", settings.captureFps,
                   "Frames per second of --capture and --profile (1 to 1000) or --export (1 to "
                   "240); default 30")
        ->check(
            [](const std::string &v) {
                // Nine digits at most stay below 2^31, so the number cannot overflow a 32-bit int.
                // This looks at the form alone: 29.97, -5 and +30 are refused, while 500 passes
                // and is left to the limit of the chosen mode, 240 for --export.
                const bool whole = !v.empty() && v.size() <= 9 &&
                                   v.find_first_not_of("0123456789") == std::string::npos;
                return whole ? std::string()
                             : "\"" + v + "\" is not whole frames per second (such as 30)";
            },
            "whole frames per second");
    app.add_option("--from", settings.captureFrom, "Show time of the first frame (ms)")
        ->check(CLI::Range(0u, kShowMaxLength));
    app.add_option("--to", settings.captureTo,
                   "Frames before this show time (ms); default: the end of the show")
        ->check(CLI::Range(0u, kShowMaxLength));
    // Every refusal is one line, like the program's other errors.
    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return std::string("morrowen: ") + e.what() + "\n";
    });
    app.add_flag("--watch", settings.watch,
                 "With -debug: reload changed files by themselves, as F5 does");
    app.add_option("--script", settings.script,
                   "Scripted input (tests): \"FRAME:ACTION; ...\" with key NAME, down NAME, up "
                   "NAME, click X Y, drag X0 Y0 X1 Y1 (over four frames), stop (wait for a line on "
                   "standard input). Events of frame N arrive after frame N is drawn. NAME: a "
                   "character, space, tab, return, escape, arrows, home, end, pageup, pagedown, "
                   "f1..f12, with ctrl+, shift+ or alt+ before it for keys held around it");
    try {
        app.parse(args);
    } catch (const CLI::ParseError &e) {
        // Help and version end successfully; any other command-line problem is exit code 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Notes which offline options were really typed, which the values cannot tell when one equals
    // its default. count throws for a name the parser does not know, so each option listed there
    // has to be added above.
    for (const OfflineOption *o : OfflineOptions())
        if (app.count(o->option)) settings.offlineOptions.emplace_back(o->option);
    if (!frameSize.empty() &&
        !ParseFrameSize(frameSize, settings.frameWidth, settings.frameHeight)) {
        std::fprintf(stderr, "morrowen: --size: %s is not WIDTHxHEIGHT\n", frameSize.c_str());
        return 2;
    }
    // -edit sets debug too, so --watch is accepted with it as well.
    if (settings.watch && !settings.debug) {
        std::fprintf(stderr, "morrowen: --watch needs -debug (as the very first argument)\n");
        return 2;
    }
    {
        // The steps are thrown away here: parsing them now makes a mistake in the script end the
        // program before a window opens, and settings.script carries the text on.
        std::vector<InputScriptStep> steps;
        std::string error;
        if (!ParseInputScript(settings.script, steps, error)) {
            std::fprintf(stderr, "morrowen: --script: %s\n", error.c_str());
            return 2;
        }
    }

    // The program works inside the data folder once it starts; files named on the command
    // line are where the user meant them, in the folder the command was given in.
    for (std::string *path : {&settings.captureDir, &settings.exportFile, &settings.profileFile}) {
        std::error_code ec;
        // An empty path stands for an option that was not given and must stay empty: Chosen in
        // export.cpp, for one, tests for that. out.mp4 given in /tmp becomes /tmp/out.mp4.
        if (!path->empty()) *path = std::filesystem::absolute(*path, ec).string();
    }
    std::string offlineError;
    if (!CheckOfflineSettings(settings, offlineError)) {
        std::fprintf(stderr, "morrowen: %s\n", offlineError.c_str());
        return 2;
    }
    if (settings.edit && OfflineModeSet(settings)) {
        std::fprintf(stderr, "morrowen: -edit plays live: it cannot be used with --capture, "
                             "--export or --profile\n");
        return 2;
    }
    // These options skip the setup dialog. Others, such as -debug, --data or --log, do not count,
    // so the dialog still comes up when they are given alone.
    bool anySetupOption = settings.edit || !mode.empty() || fullscreen || vsync ||
                          !optionsText.empty() || OfflineModeSet(settings);
    uint32_t word = 0;
    if (!anySetupOption) {
        word = Configuration(); // the setup dialog; 0 when the user cancels
        // Asked before the test for a cancelled dialog, so that a signal during the dialog gives
        // its own exit code instead of 0.
        if (StopRequested()) return StopExitCode();
        if (word == 0) return 0;
    } else {
        word = 0;
        if (!optionsText.empty()) {
            char *end = nullptr;
            // Base 0 takes decimal, 0x hex and also octal after a leading 0, so 010 means 8.
            unsigned long v = std::strtoul(optionsText.c_str(), &end, 0);
            // *end is not zero when something follows the number, as in 0x22z. The range test
            // matters where unsigned long has 64 bits: the cast below would silently drop the
            // upper half, and -1, which strtoul wraps to the largest value, would pass.
            if (!end || *end || v > 0xFFFFFFFFul) {
                std::fprintf(stderr, "morrowen: --options: not a number: %s\n",
                             optionsText.c_str());
                return 2;
            }
            word = static_cast<uint32_t>(v);
            // This holds even when --mode or --fullscreen is given too.
            if (word == 0) return 0; // the word a cancelled setup gives: end at once
        }
        const uint32_t sizeBits = kOpt640 | kOpt800 | kOpt1024 | kOpt1280 | kOptDesktop;
        if (!mode.empty()) {
            uint32_t bit = ModeBit(mode);
            int w = 0, h = 0;
            if (!bit && !ParseFrameSize(mode, w, h)) {
                std::fprintf(stderr, "morrowen: --mode: %s is not WIDTHxHEIGHT or desktop\n",
                             mode.c_str());
                return 2;
            }
            if (!bit && (w < kMinWindowWidth || h < kMinWindowHeight)) {
                std::fprintf(stderr, "morrowen: --mode: %s is smaller than %dx%d\n", mode.c_str(),
                             kMinWindowWidth, kMinWindowHeight);
                return 2;
            }
            // --mode wins over a size in --options: 0x0A (vsync, 640x480) with --mode 800x600
            // becomes 0x12. A size of its own clears the size bits and sets none.
            word = (word & ~sizeBits) | bit;
            // Both are 0 for a named mode, because ParseFrameSize runs just for a text without a
            // bit; a width other than 0 therefore marks a size of its own, which the -edit test
            // below relies on.
            settings.windowWidth = w;
            settings.windowHeight = h;
        } else if (!(word & sizeBits)) {
            // No size from either option: --vsync alone ends up as 0x22, 1024x768 with vsync.
            word |= kOpt1024;
        }
        // The flags can add bits but not clear them: full screen set by --options stays on without
        // --fullscreen.
        if (fullscreen) word |= kOptFullscreen;
        if (vsync) word |= kOptVsync;
    }
    // The word is complete here, so the test below catches full screen and desktop whether they
    // came from --options or from an option of their own.
    settings.optionWord = word;
    // The editor's panels and picking work in the window's pixels, one to one with the show.
    if (settings.edit &&
        ((word & kOptFullscreen) || settings.windowWidth || DecodeOptionWord(word).desktop)) {
        std::fprintf(stderr, "morrowen: -edit plays in a window of 640x480, 800x600, 1024x768 "
                             "or 1280x1024 (not full screen, not another size)\n");
        return 2;
    }

    SYS_SetLogTarget(logTarget.c_str());
    std::error_code ec;
    // Has to be read before EnterHomeDirectory makes the home folder the current one; after that,
    // current_path would no longer give the folder the user started in.
    settings.startDir = std::filesystem::current_path(ec).string();
    // EnterHomeDirectory takes no argument, so the home must be set first.
    SYS_SetHome(dataDir.c_str());
    if (!EnterHomeDirectory()) return 1;
    return RunShow(settings);
}
