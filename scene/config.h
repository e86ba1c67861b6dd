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

// The config text holds no material blend and no object pass of its own: it writes the
// values it suggests for them (from the material's bpp and transparency). With
// keepStored, a blend or pass line that still says what the text written from this same
// scene suggests is taken as unedited and leaves the stored value alone; any other value
// is applied. Likewise a number written as the text writes the stored one (four decimals)
// keeps the stored value's full precision. Without it every line applies, as the engine's
// config reader does.
enum class ConfigSuggestions { Apply, KeepStored };
bool LoadSceneConfig(GRV_SCENE &scene, std::string_view path, ConfigSuggestions suggestions,
                     std::string &error);
// The blend the config text suggests for a material, or -1 when it writes none.
int SuggestedBlend(const GRV_MATERIAL &material);
// The pass the config text suggests for an object of the scene, or -1 when it writes none.
int SuggestedPassNo(const GRV_SCENE &scene, const GRV_OBJECT &object);

// The text SaveSceneConfig writes.
std::string SceneConfigText(const GRV_SCENE &scene);
// Applies config text (as read from a file named path) to the scene.
bool ApplySceneConfig(GRV_SCENE &scene, std::string_view text, std::string_view path,
                      std::string &error, ConfigSuggestions suggestions = ConfigSuggestions::Apply);
