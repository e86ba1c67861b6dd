// interface_panel.h -- what the interface layer panel keeps from frame to frame: the layer
// and key selected, the fields being typed in, a drag of the picture's handles.
#pragma once

#include <string>

#include "interface/ife.h"

struct EditorLayerUi {
    // The operator (part, index) and file the selection belongs to; another one starts over.
    int part = -1, op = -1;
    std::string file;
    int layer = -1;
    int key = -1;    // the key chosen, -1: the one the picture shows at the playhead
    std::string why; // the last refusal, shown until the next change
    // Set by the panel each frame for the picture's handles: the key they edit, and the
    // interface's time now (when one of the operator's keys is active).
    bool handles = false;
    int current = -1;
    bool timed = false;
    float time = 0;
    // A handle held: which, on which key, and the key as it was when the drag began.
    int dragHandle = -1, dragLayer = -1, dragKey = -1;
    ife_keys dragFrom;
    // Text fields: refilled from the record unless being typed in.
    char texture[256] = {}, text2[256] = {}, text3[256] = {};
    bool typing[3] = {};
};
