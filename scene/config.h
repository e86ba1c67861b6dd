// config.h -- the scene config text file: camera, material, object and light settings.
#pragma once

#include <string>
#include <string_view>

#include "scene/scene.h"

// Writes the scene's settings (with suggested blend and pass lines) as a commented text
// file with CR LF line ends. Returns false with the reason in *error when it cannot write.
bool SaveSceneConfig(const GRV_SCENE &scene, std::string_view path, std::string &error);
// Applies every line of a config file to the scene, then recomputes maxpassno. Returns
// false (reason logged and in *error) for a missing file or an object line whose integer
// is not a decimal integer; the lines before it stay applied.
bool LoadSceneConfig(GRV_SCENE &scene, std::string_view path, std::string &error);

// The text SaveSceneConfig writes.
std::string SceneConfigText(const GRV_SCENE &scene);
// Applies config text (as read from a file named path) to the scene.
bool ApplySceneConfig(GRV_SCENE &scene, std::string_view text, std::string_view path,
                      std::string &error);
