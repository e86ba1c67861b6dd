// loader.h -- reading a scene file and the load step that completes the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/scene.h"

// Reads the scene file at path into scene, checks it, derives what the renderers need and
// creates the GL buffers (when the buffer entry points are bound). Pass a zero-filled
// record: fields without a chunk keep their values. Returns false when the file is
// missing or malformed; the reason (naming the file) is logged and put in *error.
bool LoadScene(GRV_SCENE &scene, std::string_view path, std::string &error);

// The steps of LoadScene, for tools and tests that have no GL context.
//
// Reads the chunks only ("[grv] load: " line, chunk loop). Fails for a missing file, a
// negative chunk size or a material or object count beyond its capacity.
bool ReadScene(GRV_SCENE &scene, std::string_view path, std::string &error);
// The chunk loop over bytes already in memory; path only names them in messages.
bool ReadSceneBytes(GRV_SCENE &scene, const uint8_t *bytes, size_t length, std::string_view path,
                    std::string &error);
// Checks that counts and arrays agree and indices stay inside their arrays, so that the
// load step and the renderers never read past an array. path only names the file.
bool CheckScene(const GRV_SCENE &scene, std::string_view path, std::string &error);
// The load step's CPU part: ease vectors, bpp, maxima, face normals and centres, work
// arrays, neighbours for format 1.0 and 1.1, shadow-volume index pattern, volumelength.
// Needs a scene that passed CheckScene.
void PrecalcScene(GRV_SCENE &scene);
// The load step's GL part: buffer objects for the shadow volume and every object. Skipped
// (the arrays stay) when the buffer-object entry points are not bound.
void CreateSceneBuffers(GRV_SCENE &scene);

// Deletes the GL buffers CreateSceneBuffers made and zeroes their names in the record (and,
// through the shared object array, in every copy of it). For a scene no copy draws any more.
void DeleteSceneBuffers(GRV_SCENE &scene);

// Edge neighbours of one object from its basefaces: per face and edge (corner k to k+1),
// the face across that edge or -1. When three or more faces share an edge the result is
// the one the plain pairwise search gives (first partner, later faces paired in order).
GrvArray<GRV_FACE> FindNeighbours(const GrvArray<GRV_FACE> &basefaces, int32_t facecount);
