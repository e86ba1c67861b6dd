// script_input.h -- scripted keyboard and mouse input, for tests and recorded sessions.
//
// A script is "FRAME:ACTION ARGS; ..." with the actions key NAME (down and up), down NAME,
// up NAME, type TEXT (the characters of TEXT as typed text, no spaces), click X Y (window
// pixels, left button), drag X0 Y0 X1 Y1, wheel X Y N (the wheel turned N steps at X Y,
// positive away from the user: up a panel's list) and stop. NAME may
// carry modifiers held around it: ctrl+s, ctrl+shift+z. A drag takes four frames: the
// button goes down at X0 Y0 after frame N, the pointer is halfway after N + 1 and at X1 Y1
// after N + 2, and the button comes up there after N + 3. Events of frame N go into
// SDL's queue after frame N is drawn, so the pump of that frame delivers them. stop
// prints "script: stopped at frame N" on standard output and waits for a line on standard
// input (or its end): a test can change files while the program stands still.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct InputScriptStep {
    enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Stop, Motion, Text, Wheel };
    int frame = 0;
    Kind kind = KeyDown;
    int key = 0;      // SDL key code (Motion: 1 when the left button is held; Wheel: steps)
    int x = 0, y = 0; // window pixels of a button or motion event
    int mod = 0;      // SDL KMOD_ bits held with a key
    std::string text; // typed text (Text)
};

// The SDL key code of a key name of a script: a single character, or space, tab, return,
// escape, left, right, up, down, home, end, pageup, pagedown, f1 .. f12. False for an
// unknown name.
bool InputScriptKey(const std::string &name, int &key);
// Parses a script into steps ordered by frame (steps of one frame keep their order).
// False with the reason in error for a malformed step.
bool ParseInputScript(const std::string &text, std::vector<InputScriptStep> &steps,
                      std::string &error);
// Queues the steps of every frame up to `frame`, starting at steps[next]; moves next on.
void PlayInputScript(const std::vector<InputScriptStep> &steps, size_t &next, int frame);
