// hud.cpp -- the debug overlay's text and its drawing.
#include "driver/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/font.h"
#include "effects/show_player.h"
#include "engine/gl.h"

// Turns the show's state into short text lines and draws them as a block of black cells over the
// finished picture. HudColumns gives the width to pass to HudLines, and DrawHud scales by the same
// HudScale, so lines made for a screen size also fit when drawn at it. DrawHud binds the texture
// from font.cpp, so BuildFontTexture must have run.
std::vector<std::string> HudLines(const HudInfo &info, int columns) {
    // HudColumns can go to zero or below in a tiny window; with a width of 0 the wrapping loop
    // could cut nothing and never end.
    columns = std::max(columns, 8);
    std::vector<std::string> lines;
    char buf[96];
    lines.push_back("time  " + ShowTimeText(info.t));
    if (info.part >= 0)
        std::snprintf(buf, sizeof buf, "part  %s  value %d", info.partName.c_str(),
                      static_cast<int>(std::floor(info.value)));
    else
        std::snprintf(buf, sizeof buf, "part  -");
    lines.push_back(buf);
    std::snprintf(buf, sizeof buf, "fps   %.1f  frame %.1f ms", info.fps, info.frameMs);
    lines.push_back(buf);
    std::string state;
    if (info.paused) state += "PAUSED";
    if (info.looping) state += state.empty() ? "LOOP" : "  LOOP";
    if (!state.empty()) lines.push_back(state);
    if (!info.reloadError.empty()) {
        // Wrapped at a space where there is one in the line's second half.
        std::string text = "reload failed: " + info.reloadError;
        const size_t width = static_cast<size_t>(columns);
        while (text.size() > width) {
            // The search includes the character at width, so a line may be exactly full. With
            // width 40, a space at 12 is too early and the text is cut hard at 40.
            size_t cut = text.rfind(' ', width);
            if (cut == std::string::npos || cut < width / 2) cut = width;
            lines.push_back(text.substr(0, cut));
            text = text.substr(cut < text.size() && text[cut] == ' ' ? cut + 1 : cut);
        }
        lines.push_back(text);
    }
    for (std::string &l : lines)
        if (l.size() > static_cast<size_t>(columns)) l.resize(static_cast<size_t>(columns));
    return lines;
}

int HudScale(int height) { return std::max(2, height / 240); }

// A cell is 4 font pixels wide and the block has a blank cell on either side: 1024x768 gives 1024
// / 12 - 2 = 83.
int HudColumns(int width, int height) { return width / (4 * HudScale(height)) - 2; }

void DrawHud(const std::vector<std::string> &lines, int width, int height) {
    if (lines.empty() || width <= 0 || height <= 0) return;
    qglPushAttrib(GL_ALL_ATTRIB_BITS);
    qglMatrixMode(GL_TEXTURE);
    qglPushMatrix();
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglPushMatrix();
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglPushMatrix();
    qglLoadIdentity();

    // The effects leave any state behind: start from a plain textured quad.
    qglViewport(0, 0, width, height);
    qglDisable(GL_DEPTH_TEST);
    qglDisable(GL_STENCIL_TEST);
    qglDisable(GL_LIGHTING);
    qglDisable(GL_BLEND);
    qglDisable(GL_ALPHA_TEST);
    qglDisable(GL_FOG);
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_SCISSOR_TEST);
    qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Counts down so that unit 0 is the active one afterwards, for the enable and bind below.
    for (int unit = 3; unit >= 0; --unit) {
        qglActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        qglDisable(GL_TEXTURE_2D);
        qglDisable(GL_TEXTURE_GEN_S);
        qglDisable(GL_TEXTURE_GEN_T);
    }
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, FontTexture());
    qglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    qglColor4f(1, 1, 1, 1);

    // A text cell is 0.01 x 0.02 of the device square: scale it about the top-left corner
    // to 4 x 6 font pixels of `scale` screen pixels each.
    const float scale = static_cast<float>(HudScale(height));
    // The last call of the three acts first on a vertex: the top-left corner moves to the origin,
    // is scaled there and moves back, so it stays put.
    qglTranslatef(-1, 1, 0);
    qglScalef(800.0f * scale / static_cast<float>(width),
              600.0f * scale / static_cast<float>(height), 1);
    qglTranslatef(1, -1, 0);
    // One blank cell of margin around the text, padded to the longest line.
    size_t widest = 0;
    for (const std::string &l : lines)
        widest = std::max(widest, l.size());
    std::string blank(widest + 2, ' ');
    DrawText(blank, false, 0, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string padded = " " + lines[i];
        padded.resize(widest + 2, ' ');
        DrawText(padded, false, 0, static_cast<float>(i + 1));
    }
    DrawText(blank, false, 0, static_cast<float>(lines.size() + 1));

    qglMatrixMode(GL_TEXTURE);
    qglPopMatrix();
    qglMatrixMode(GL_PROJECTION);
    qglPopMatrix();
    qglMatrixMode(GL_MODELVIEW);
    qglPopMatrix();
    // Last, since it also restores the matrix mode that the pops above switch.
    qglPopAttrib();
}
