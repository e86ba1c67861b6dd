// ife.h -- interface files: 2D layers with timed keys, their loader and renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "include/text255.h"
#include "modules/base/base.h"

// Format bounds: at most this many layers per file and keys per layer.
constexpr int32_t kIfeMaxLayers = 1001;
constexpr int32_t kIfeMaxKeys = 10001;

struct ife_keys {
    int32_t time = 0;   // in the time unit of whoever draws the interface
    float x = 0, y = 0; // centre of the rectangle on the 1024 x 768 virtual screen
    int32_t interp = 0; // curve of the segment that starts here (low byte used)
    float angle = 0;    // degrees about the centre
    float width = 0, height = 0;
    float red = 0, green = 0, blue = 0, alpha = 0; // 0 .. 255
};

struct ife_layer {
    text255 texName;
    text255 text2; // stored, unused
    text255 text3; // stored, unused
    int32_t glTexture = 0;
    int32_t keyCount = 0;
    uint8_t blend = 0; // 0 off, 1 add, 2 alpha, 3 inverse alpha, 4 colour
    TaggedVector<ife_keys> keys{SysAllocator<ife_keys>("Animation keys for interface")};
};

struct ife_interface {
    int32_t layerCount = 0;
    int32_t param = 0; // stored, unused
    TaggedVector<ife_layer> layers{SysAllocator<ife_layer>("Interface layers")};
};

// GL names of the textures a layer (or a scene material) can name instead of a file; 0 draws
// untextured. Whoever makes these textures hands them in here.
struct IfeRenderTextures {
    uint32_t name[8] = {}; // "BUF0.JPG" .. "BUF7.JPG"
    uint32_t frame = 0;    // "RT", and the "$framebuffer$" material texture of scenes
    uint32_t glow = 0;     // "GLOW"
};

// Loads an interface file (a show path such as "data\bar.ife") into ife, loading layer
// textures from dir ("data" or "textures"). On a bad or missing file returns false with
// one line in error naming the file and the problem; ife is then left empty. Layers naming a
// render texture get its GL name from renderTextures.
bool IfeLoad(ife_interface &ife, std::string_view file, std::string_view dir,
             const IfeRenderTextures &renderTextures, std::string &error);
// Reads and checks an interface file without touching GL: layer textures stay 0 (tools).
bool IfeRead(ife_interface &ife, std::string_view file, std::string &error);
// Reads interface text (file names it in messages) as IfeRead reads a file.
bool IfeParse(ife_interface &ife, std::string_view text, std::string_view file, std::string &error);
// Releases the layers' textures and the record's blocks.
void IfeFree(ife_interface &ife);
// Puts edited layers (whose textures are not resolved) into a loaded interface, as IfeLoad
// with dir would have loaded them: a texture name the slot already had keeps its texture,
// new names are loaded, the textures no layer names any more are released.
void IfeTakeLayers(ife_interface &slot, const ife_interface &edited, std::string_view dir,
                   const IfeRenderTextures &renderTextures);

// The curve of a key segment: 0 linear, 1 fast start, 2 slow start. Other types give a.
float IfeInterpolate(uint8_t type, float a, float b, float t);
// A layer's place, size, angle and colour at time, as IfeDraw draws it: key g's values
// moved towards key h's along g's curve (time and curve as key g's). false for no keys.
bool IfeLayerAt(const ife_layer &layer, float time, ife_keys &out);
// Draws every layer at time into the current frame buffer. A run of added layers over one
// texture (a blur's shifted copies) is drawn in one shader pass where the GL has GLSL 1.30
// fragment shaders; the picture stays within 2 levels a channel of the layer-by-layer one.
void IfeDraw(const ife_interface &ife, float time);
// Turns the one-pass runs on (the default) or off (every layer drawn by itself).
void IfeSetOnePass(bool on);
// False for a renderer (the GL_RENDERER string) that draws the one-pass runs slower than
// the layers: Mesa's software renderers, whose fixed-function passes are as cheap per
// sample as shader code (llvmpipe measured 1.08 times the CPU for the one pass over the
// show's blur). Null counts as a GPU.
bool IfeOnePassPays(const char *renderer);
// Runs drawn in one pass so far, and the layers they held.
struct IfeOnePassCounts {
    uint64_t runs = 0;
    uint64_t layers = 0;
};
IfeOnePassCounts IfeOnePassDrawn();

// The loading screen: the bar interface, what shows a frame (the window's pump), the steps
// taken so far, and the bar time per step (14.0845 fills the bar in the built-in show's 71
// steps; a show with another number of steps gives 1000 / its steps).
struct IfeLoadingScreen {
    const ife_interface *bar = nullptr;
    uint8_t (*present)() = nullptr;
    int32_t steps = 0;
    double stepTime = 14.0845;
};
// Hands the loading screen to the loading steps that follow; its steps count on from there.
void IfeSetLoadingScreen(const IfeLoadingScreen &screen);
// The loading screen as the steps have left it (its step count).
const IfeLoadingScreen &IfeGetLoadingScreen();
// One loading step: steps + 1, draw the bar at steps x stepTime, show the frame.
void IfeLoadingStep();
