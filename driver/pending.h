// pending.h -- start-up and per-frame steps whose subsystems are not built yet.
//
// Each function here is a no-op stand-in for the real entry point named in its comment.
// When that subsystem lands, its call replaces the stand-in in show.cpp and the entry
// here is deleted. Nothing here pretends to work: the show plays black frames meanwhile.
#pragma once

#include <cstdint>

namespace pending {

// CreateRenderTargets(width, height): render and noise textures, screen factors.
inline void CreateRenderTargets(uint16_t, uint16_t) {}
// Copy the eight render-texture names into the interface loader's table.
inline void ShareRenderTextures() {}
// IfeLoad of the three blur interfaces ("data" textures).
inline void LoadBlurInterfaces() {}
// IfeLoadingStep counter := 0.
inline void ResetLoadingBar() {}
// TexReset of the texture manager.
inline void TexReset() {}
// IfeLoad "data\bar.ife" ("textures" textures).
inline void LoadLoadingBar() {}
// FexLoad of the project for one part.
inline void FexLoad(int /*part*/, const char * /*path*/) {}
// FexEvaluate of one part's project with its value.
inline void FexEvaluate(int /*part*/, float /*value*/) {}
// BuildFontTexture.
inline void BuildFontTexture() {}
// MusicInit(0, window): 0 when the audio starts.
inline int MusicInit() { return 0; }
// MusicAddFile("data/music.ogg") then MusicPlay of that stream.
inline void MusicStart() {}
// MusicSetPosition(bytes).
inline void MusicSetPosition(uint32_t) {}
// MusicFree.
inline void MusicFree() {}

} // namespace pending
