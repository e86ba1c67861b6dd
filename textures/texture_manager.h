// texture_manager.h -- image files to GL textures, once per file and filtering type.
#pragma once

#include <cstdint>
#include <string_view>

#include "include/text255.h"

// One entry of the manager's table. A node is live when uploaded and not free.
struct txNode {
    text255 name{"empty"}; // the path exactly as passed to TexLoad; "empty" when free
    uint32_t glRef = 0;    // GL texture name
    bool uploaded = false; // the GL texture holds the image
    bool free = true;      // the node is available
    int32_t type = 3;      // filtering type 0..3 (see TexLoad)
    int32_t reqs = 0;      // requests not yet released
    int32_t depth = 0;     // bits per pixel reported by the loader
};

constexpr int kTexNodeCount = 1001;

// Every node back to free ("empty", GL name 0, type 3, no requests); depth stays. GL
// textures are not deleted. The table starts out this way.
void TexReset();
// The GL texture of path with a filtering type: 0 nearest, 1 linear, 2 nearest with
// nearest mipmaps, 3 linear with trilinear mipmaps (other values set no filter and upload
// nothing). A live texture of the same path and type is shared and its request count
// raised; otherwise the file is loaded, uploaded and left bound to GL_TEXTURE_2D. Returns
// 0 (no texture, no node used) when the loader cannot read the file or when all 1001
// nodes are taken; both cases log a line.
uint32_t TexLoad(std::string_view path, int32_t type);
// Drops one request of the texture; the last one deletes it and frees its node.
void TexRelease(uint32_t glRef);
// Bits per pixel of the live texture glRef (the last such node), 0 when the manager does
// not own it.
int32_t TexGetDepth(uint32_t glRef);
// Deletes every live texture and resets the table.
void TexReleaseAll();
// Loads and uploads every live texture again into a new GL texture. A file that no longer
// loads keeps its old texture.
void TexReloadAll();
// Loads and uploads again every live texture of this path (whatever its filtering type),
// under the same GL name, so whoever holds it sees the new image. False, with the old
// images kept and one log line, when the file no longer loads; true when no live texture
// has that path.
bool TexReloadFile(std::string_view path);
// Writes the table's used nodes to a text file; returns quietly when it cannot be written.
void TexWriteReport(std::string_view fileName);

// Nodes of the table in use (each a loaded texture and its requests).
int TexNodesInUse();

// For tests: node i (0..1000) of the table.
const txNode &TexNode(int index);
