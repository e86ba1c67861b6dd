// showmaker.h -- the show's data generator: textures, music, scenes, interfaces, projects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Length of the show and of its music, in milliseconds.
constexpr int32_t kShowLengthMs = 225000;
// Where the parts begin (ms); the music changes section at each of them.
inline constexpr int32_t kPartStartsMs[8] = {0,      24000,  48000,  91000,
                                             112000, 133000, 172000, 215000};

// Writes the whole data set under dir: dir/data/... and dir/textures/... Creates the two
// folders. Returns false with one line in error when anything cannot be written.
bool MakeShow(const std::string &dir, std::string &error);

// The pieces, each writing into an existing folder.
bool WriteTextures(const std::string &texturesDir, const std::string &dataDir, std::string &error);
// 44.1 kHz stereo Ogg Vorbis of the given length in seconds.
bool WriteMusic(const std::string &path, double seconds, std::string &error);
// The music's samples (interleaved stereo, 44.1 kHz) before encoding.
std::vector<float> SynthesizeMusic(double seconds);
bool WriteScenes(const std::string &dataDir, std::string &error);
bool WriteInterfaces(const std::string &dataDir, std::string &error);
bool WriteProjects(const std::string &dataDir, std::string &error);

struct ShowFile;
// Writes dataDir/show.json: the timeline of the show.
bool WriteShowFile(const std::string &dataDir, const ShowFile &show, std::string &error);
