// show_settings.h -- how the program was asked to run: setup word, modes, offline runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShowSettings {
    uint32_t optionWord = 0; // from the setup dialog or the command line
    bool debug = false;      // "-debug": seek keys on
    bool edit = false;       // "-edit": the editor's panels over the show (debug keys on too)
    uint32_t frameStep = 0;  // > 0: virtual clock advancing this many ms per frame
    bool watch = false;      // debug mode: reload changed files by themselves
    std::string script;      // scripted input (see script_input.h), "" for none
    std::string startDir;    // the folder the program was started from (screenshots)
    // A window of a size of its own (--mode WxH); 0 takes the option word's.
    int windowWidth = 0, windowHeight = 0;
    // Offline capture: when captureDir is set, frames are written there as PNG files
    // instead of playing in real time, and no sound is made.
    std::string captureDir;
    uint32_t captureFps = 30;
    uint32_t captureFrom = 0;        // show time of the first frame (ms)
    uint32_t captureTo = UINT32_MAX; // no frame at or after this time (or the show's end)
    // The other offline runs, over the same instants as the capture (fps, from, to):
    std::string exportFile;  // a video file (.mp4, .mkv, .webm) with the music
    int crf = -1;            // its quality, < 0 for the codec's default
    std::string preset;      // its H.264 speed preset, "" for the default
    std::string profileFile; // a JSON report of every frame's drawing time
    // How offline runs draw: the frame size (0: the window's), supersampling, and motion
    // blur over a shutter of that fraction of a frame time.
    int frameWidth = 0, frameHeight = 0;
    int ssaa = 1;
    int motionBlur = 1;
    double shutter = 0.5;
    std::vector<std::string> offlineOptions; // those given, as written: need an offline mode
    // Runs of added interface layers in one shader pass: "on", "off", or "auto" (on where
    // the GL has the shaders and draws them faster than the layers; see IfeOnePassPays).
    std::string onePass = "auto";
};
