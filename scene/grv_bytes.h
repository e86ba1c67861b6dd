// grv_bytes.h -- reading and writing the values of scene files.
#pragma once

#include <cstdint>

#include "include/le_bytes.h"
#include "scene/scene.h"

// Element size in bytes of each type code of the chunk format (codes 0 to 13).
constexpr int kGrvTypeCodes = 14;
// Indexed by the chunk's type code, so a code of 14 or more has to be turned away before the
// lookup, as the chunk loop does. Sizes count bytes in the file, not sizeof, and each must equal
// what the matching GrvGet consumes, since ReadArray divides by it and then decodes elements back
// to back.
constexpr int32_t kGrvElementSize[kGrvTypeCodes] = {1,  1,   2,  4,  4,  8,  12,
                                                    16, 256, 12, 16, 20, 64, 1};

// One value of each field type, decoded from or encoded to its file form.
inline void GrvGet(LeReader &r, uint8_t &v) { v = r.u8(); }
// These overloads take a non-const reference, so the member's exact type picks the file width;
// nothing converts, and a field type without its own overload does not compile.
inline void GrvGet(LeReader &r, uint16_t &v) { v = r.u16(); }
inline void GrvGet(LeReader &r, bool &v) { v = r.flag(); }
inline void GrvGet(LeReader &r, int32_t &v) { v = r.i32(); }
inline void GrvGet(LeReader &r, float &v) { v = r.f32(); }
inline void GrvGet(LeReader &r, text255 &v) { v = r.text(); }
// The comma operator fixes the order of the reads: x comes first in the file, then y, then z. As
// arguments of one call they could run in any order.
inline void GrvGet(LeReader &r, GRV_VECTOR &v) { v.x = r.f32(), v.y = r.f32(), v.z = r.f32(); }
inline void GrvGet(LeReader &r, GRV_RGB &v) { v.r = r.f32(), v.g = r.f32(), v.b = r.f32(); }
inline void GrvGet(LeReader &r, GRV_RGBA &v) {
    v.r = r.f32(), v.g = r.f32(), v.b = r.f32(), v.a = r.f32();
}
inline void GrvGet(LeReader &r, GRV_TEXTCOORD &v) { v.u = r.f32(), v.v = r.f32(); }
inline void GrvGet(LeReader &r, GRV_FACE &v) { v[0] = r.i32(), v[1] = r.i32(), v[2] = r.i32(); }
inline void GrvGet(LeReader &r, GRV_FOGPARAM &v) {
    v.density = r.f32(), v.start = r.f32(), v.end = r.f32();
}
inline void GrvGet(LeReader &r, GRV_KEYVECTOR &v) {
    v.frame = r.i32(), v.x = r.f32(), v.y = r.f32(), v.z = r.f32();
}
// An integer frame, then four floats: 4 + 4 * 4 = 20 bytes per key.
inline void GrvGet(LeReader &r, GRV_KEYQUAT &v) {
    v.frame = r.i32(), v.x = r.f32(), v.y = r.f32(), v.z = r.f32(), v.w = r.f32();
}
inline void GrvGet(LeReader &r, GRV_MATRIX &v) {
    for (auto &row : v.m)
        for (float &x : row)
            x = r.f32();
}

// Each GrvPut writes the same parts in the same order as its GrvGet, so a change to one side needs
// the same change on the other.
inline void GrvPut(LeWriter &w, uint8_t v) { w.u8(v); }
inline void GrvPut(LeWriter &w, uint16_t v) { w.u16(v); }
inline void GrvPut(LeWriter &w, bool v) { w.flag(v); }
inline void GrvPut(LeWriter &w, int32_t v) { w.i32(v); }
inline void GrvPut(LeWriter &w, float v) { w.f32(v); }
inline void GrvPut(LeWriter &w, const text255 &v) { w.text(v); }
inline void GrvPut(LeWriter &w, const GRV_VECTOR &v) { w.f32(v.x), w.f32(v.y), w.f32(v.z); }
inline void GrvPut(LeWriter &w, const GRV_RGB &v) { w.f32(v.r), w.f32(v.g), w.f32(v.b); }
inline void GrvPut(LeWriter &w, const GRV_RGBA &v) {
    w.f32(v.r), w.f32(v.g), w.f32(v.b), w.f32(v.a);
}
inline void GrvPut(LeWriter &w, const GRV_TEXTCOORD &v) { w.f32(v.u), w.f32(v.v); }
inline void GrvPut(LeWriter &w, const GRV_FACE &v) { w.i32(v[0]), w.i32(v[1]), w.i32(v[2]); }
inline void GrvPut(LeWriter &w, const GRV_FOGPARAM &v) {
    w.f32(v.density), w.f32(v.start), w.f32(v.end);
}
inline void GrvPut(LeWriter &w, const GRV_KEYVECTOR &v) {
    w.i32(v.frame), w.f32(v.x), w.f32(v.y), w.f32(v.z);
}
inline void GrvPut(LeWriter &w, const GRV_KEYQUAT &v) {
    w.i32(v.frame), w.f32(v.x), w.f32(v.y), w.f32(v.z), w.f32(v.w);
}
inline void GrvPut(LeWriter &w, const GRV_MATRIX &v) {
    for (const auto &row : v.m)
        for (float x : row)
            w.f32(x);
}
