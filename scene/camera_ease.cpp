// camera_ease.cpp -- the ease vectors of the camera tracks, made once when a scene loads.
#include "scene/camera_ease.h"

#include <algorithm>

namespace {

// Gives each camera key an ease vector: a sixth of the difference between its two neighbours, or
// of the single step at either end of the track. Keys with x at 0, 6 and 18 get 1, 3 and 2.
void FillEase(const GrvArray<GRV_KEYVECTOR> &k, int32_t n, GrvArray<GRV_VECTOR> &e) {
    if (!k.present() || !e.present()) return;
    n = std::min({n, k.length, e.length});
    if (n <= 0) return;
    if (n == 1) {
        e[0] = {};
        return;
    }
    auto sixth = [](const GRV_KEYVECTOR &a, const GRV_KEYVECTOR &b) {
        return GRV_VECTOR{(a.x - b.x) / 6, (a.y - b.y) / 6, (a.z - b.z) / 6};
    };
    // n is at least 2 here, so both neighbours exist; with exactly 2 the loop below does not run.
    e[0] = sixth(k[1], k[0]);
    e[n - 1] = sixth(k[n - 1], k[n - 2]);
    for (int32_t i = 1; i <= n - 2; ++i)
        e[i] = sixth(k[i + 1], k[i - 1]);
}

} // namespace

void PrepareCameraEase(GRV_SCENE &s) {
    FillEase(s.camposkeys, s.camposkeycount, s.camposease);
    FillEase(s.camtargetkeys, s.camtargetkeycount, s.camtargetease);
}
