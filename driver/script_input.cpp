// script_input.cpp -- parsing and playing scripted input.
#include "driver/script_input.h"

#include "driver/signals.h"
#include "driver/window.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

// Turns script text into a list of timed input events and feeds them to the window as frames pass.
// ParseInputScript splits each action into single steps, looking up key names with InputScriptKey,
// and sorts them by frame. PlayInputScript walks that sorted list with a cursor its caller keeps
// between frames, so parsing has to finish first. A stop step queues nothing and instead blocks
// the calling thread until a line, end of input or a stop signal.
bool InputScriptKey(const std::string &name, int &key) {
    static const std::pair<const char *, SDL_Keycode> named[] = {
        {"space", SDLK_SPACE},   {"tab", SDLK_TAB},       {"return", SDLK_RETURN},
        {"escape", SDLK_ESCAPE}, {"left", SDLK_LEFT},     {"right", SDLK_RIGHT},
        {"up", SDLK_UP},         {"down", SDLK_DOWN},     {"home", SDLK_HOME},
        {"end", SDLK_END},       {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
    };
    for (const auto &[text, code] : named)
        if (name == text) {
            key = code;
            return true;
        }
    // A lone "f" is too short for this branch and falls through to the single-character case.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = std::atoi(name.c_str() + 1);
        // Converting the number back to text rejects what atoi lets through, such as "f05" or
        // "f1x". "f12" gives SDLK_F1 + 11.
        if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) {
            key = SDLK_F1 + (n - 1);
            return true;
        }
    }
    // Printable ASCII except space. Capitals map to the lowercase key code without adding shift,
    // so "A" and "a" are the same key.
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        key = SDL_Keycode(std::tolower(static_cast<unsigned char>(name[0])));
        return true;
    }
    return false;
}

namespace {

InputScriptStep Step(int frame, InputScriptStep::Kind kind, int key = 0, int x = 0, int y = 0,
                     int mod = 0) {
    InputScriptStep s;
    s.frame = frame;
    s.kind = kind;
    s.key = key;
    s.x = x;
    s.y = y;
    s.mod = mod;
    return s;
}

} // namespace

bool ParseInputScript(const std::string &text, std::vector<InputScriptStep> &steps,
                      std::string &error) {
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ';')) {
        if (item.find_first_not_of(" \t\n") == std::string::npos) continue;
        std::istringstream in(item);
        int frame = -1;
        char colon = 0;
        std::string action;
        if (!(in >> frame >> colon >> action) || colon != ':' || frame < 0) {
            error = "bad script step \"" + item + "\" (want FRAME:ACTION)";
            return false;
        }
        if (action == "click") {
            int x = 0, y = 0;
            if (!(in >> x >> y)) {
                error = "bad script step \"" + item + "\" (want click X Y)";
                return false;
            }
            steps.push_back(Step(frame, InputScriptStep::ButtonDown, 0, x, y));
            steps.push_back(Step(frame, InputScriptStep::ButtonUp, 0, x, y));
        } else if (action == "drag") {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (!(in >> x0 >> y0 >> x1 >> y1)) {
                error = "bad script step \"" + item + "\" (want drag X0 Y0 X1 Y1)";
                return false;
            }
            using S = InputScriptStep;
            steps.push_back(Step(frame, S::Motion, 0, x0, y0, 0));
            steps.push_back(Step(frame, S::ButtonDown, 0, x0, y0, 0));
            steps.push_back(Step(frame + 1, S::Motion, 1, (x0 + x1) / 2, (y0 + y1) / 2, 0));
            steps.push_back(Step(frame + 2, S::Motion, 1, x1, y1, 0));
            steps.push_back(Step(frame + 3, S::ButtonUp, 0, x1, y1, 0));
        } else if (action == "wheel") {
            int x = 0, y = 0, n = 0;
            if (!(in >> x >> y >> n)) {
                error = "bad script step \"" + item + "\" (want wheel X Y N)";
                return false;
            }
            steps.push_back(Step(frame, InputScriptStep::Wheel, n, x, y));
        } else if (action == "key" || action == "down" || action == "up") {
            std::string name;
            int key = 0;
            if (!(in >> name)) name.clear();
            // Modifiers first ("ctrl+shift+z"): each goes down before the key and up after.
            static const std::pair<const char *, std::pair<SDL_Keycode, int>> mods[] = {
                {"ctrl+", {SDLK_LCTRL, KMOD_LCTRL}},
                {"shift+", {SDLK_LSHIFT, KMOD_LSHIFT}},
                {"alt+", {SDLK_LALT, KMOD_LALT}}};
            std::vector<std::pair<SDL_Keycode, int>> held;
            for (bool more = true; more;) {
                more = false;
                for (const auto &[prefix, m] : mods)
                    if (name.size() > std::strlen(prefix) && name.rfind(prefix, 0) == 0) {
                        held.push_back(m);
                        name = name.substr(std::strlen(prefix));
                        more = true;
                    }
            }
            if (!InputScriptKey(name, key)) {
                error = "bad script step \"" + item + "\" (unknown key)";
                return false;
            }
            int mod = 0;
            for (const auto &[code, bit] : held) {
                steps.push_back(Step(frame, InputScriptStep::KeyDown, code, 0, 0, mod | bit));
                mod |= bit;
            }
            if (action != "up")
                steps.push_back(Step(frame, InputScriptStep::KeyDown, key, 0, 0, mod));
            if (action != "down")
                steps.push_back(Step(frame, InputScriptStep::KeyUp, key, 0, 0, mod));
            for (auto it = held.rbegin(); it != held.rend(); ++it) {
                mod &= ~it->second;
                steps.push_back(Step(frame, InputScriptStep::KeyUp, it->first, 0, 0, mod));
            }
        } else if (action == "type") {
            std::string text;
            if (!(in >> text)) {
                error = "bad script step \"" + item + "\" (want type TEXT)";
                return false;
            }
            InputScriptStep typed = Step(frame, InputScriptStep::Text);
            typed.text = text;
            steps.push_back(typed);
        } else if (action == "stop") {
            steps.push_back(Step(frame, InputScriptStep::Stop, 0, 0, 0));
        } else {
            error = "bad script step \"" + item +
                    "\" (actions: click, drag, wheel, key, down, up, type, stop)";
            return false;
        }
    }
    std::stable_sort(
        steps.begin(), steps.end(),
        [](const InputScriptStep &a, const InputScriptStep &b) { return a.frame < b.frame; });
    return true;
}

namespace {

// Waits for a line on standard input, or for a stop signal: the handlers restart reads, so
// a blocking read would hear of SIGTERM only when a line came. poll() is not restarted and
// its timeout covers a signal that lands just before it.
void WaitForLineOrStop() {
    while (!StopRequested()) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&in, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        // A timeout or an interrupted poll goes back to test the stop request.
        if (ready <= 0) continue;
        char c = 0;
        // Reading one byte at a time leaves anything after the newline for the next stop step.
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return; // end of input, or the line
    }
}

} // namespace

void PlayInputScript(const std::vector<InputScriptStep> &steps, size_t &next, int frame) {
    for (; next < steps.size() && steps[next].frame <= frame; ++next) {
        const InputScriptStep &s = steps[next];
        switch (s.kind) {
        case InputScriptStep::KeyDown:
        case InputScriptStep::KeyUp:
            QueueWindowKeyMod(s.key, s.kind == InputScriptStep::KeyDown, s.mod);
            break;
        case InputScriptStep::Motion:
            QueueWindowMotion(s.x, s.y, s.key != 0);
            break;
        case InputScriptStep::ButtonDown:
        case InputScriptStep::ButtonUp:
            QueueWindowButton(s.x, s.y, s.kind == InputScriptStep::ButtonDown);
            break;
        case InputScriptStep::Text:
            QueueWindowText(s.text);
            break;
        case InputScriptStep::Wheel:
            QueueWindowWheel(s.x, s.y, s.key);
            break;
        case InputScriptStep::Stop: {
            std::printf("script: stopped at frame %d\n", frame);
            std::fflush(stdout);
            WaitForLineOrStop();
            break;
        }
        }
    }
}
