// layout.cpp -- where the editor's picture goes among its panels.
#include <algorithm>
#include <cmath>

#include "editor/panels.h"

// Fits the picture into the room the panels leave, keeping its shape and centring it; an empty
// rectangle means nothing can be drawn. An 800x600 picture in a 1000x600 room keeps scale 1 and
// lands at x 100, y 0.
EditorRect EditorPictureArea(const EditorUi &ui, float winW, float winH, int picW, int picH) {
    EditorRect room{0, 0, winW, winH};
    if (ui.visible) {
        room.w = std::max(0.0f, winW - kEditorPanelWidth);
        room.h = std::max(0.0f, winH - kEditorTimelineHeight);
    }
    if (picW <= 0 || picH <= 0 || room.w < 1 || room.h < 1) return {0, 0, 0, 0};
    const float scale = std::min(room.w / picW, room.h / picH);
    EditorRect r;
    r.w = std::floor(picW * scale);
    r.h = std::floor(picH * scale);
    r.x = std::floor(room.x + (room.w - r.w) / 2);
    r.y = std::floor(room.y + (room.h - r.h) / 2);
    return r;
}
