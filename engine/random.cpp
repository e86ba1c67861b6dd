// random.cpp -- splitmix64 from a fixed state.
#include "engine/random.h"

namespace {
uint64_t state = 0;

uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

uint32_t RandomBelow(uint32_t range) {
    // Multiply-shift keeps every value equally likely to within 2^-32.
    return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(range)) >> 32);
}

float RandomUnit() { return static_cast<float>(Next() >> 40) / 16777216.0f; }

void RandomRestart() { state = 0; }
