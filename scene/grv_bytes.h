// grv_bytes.h -- little-endian reading and writing of scene-file values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene/scene.h"

// Reads values from a block of bytes. A read past the end yields zeros and clears ok(),
// so a caller decodes a whole value and then checks once.
struct GrvByteReader {
    const uint8_t *p = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool good = true;

    GrvByteReader(const uint8_t *data, size_t n) : p(data), size(n) {}
    bool ok() const { return good; }
    size_t left() const { return size - pos; }

    bool take(void *out, size_t n) {
        if (n > left()) {
            good = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
    uint8_t u8() {
        uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    uint16_t u16() {
        uint8_t b[2];
        take(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4];
        take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    bool flag() { return u8() != 0; }
    text255 text() {
        text255 t;
        uint8_t raw[256];
        take(raw, 256);
        t.len = raw[0];
        std::memcpy(t.chars, raw + 1, 255);
        return t;
    }
    GRV_VECTOR vec() {
        GRV_VECTOR v;
        v.x = f32(), v.y = f32(), v.z = f32();
        return v;
    }
    GRV_RGB rgb() {
        GRV_RGB c;
        c.r = f32(), c.g = f32(), c.b = f32();
        return c;
    }
    GRV_RGBA rgba() {
        GRV_RGBA c;
        c.r = f32(), c.g = f32(), c.b = f32(), c.a = f32();
        return c;
    }
    GRV_TEXTCOORD uv() {
        GRV_TEXTCOORD t;
        t.u = f32(), t.v = f32();
        return t;
    }
    GRV_FACE face() {
        GRV_FACE f;
        f[0] = i32(), f[1] = i32(), f[2] = i32();
        return f;
    }
    GRV_FOGPARAM fog() {
        GRV_FOGPARAM f;
        f.density = f32(), f.start = f32(), f.end = f32();
        return f;
    }
    GRV_KEYVECTOR keyvec() {
        GRV_KEYVECTOR k;
        k.frame = i32(), k.x = f32(), k.y = f32(), k.z = f32();
        return k;
    }
    GRV_KEYQUAT keyquat() {
        GRV_KEYQUAT k;
        k.frame = i32(), k.x = f32(), k.y = f32(), k.z = f32(), k.w = f32();
        return k;
    }
    GRV_MATRIX matrix() {
        GRV_MATRIX m;
        for (auto &row : m.m)
            for (float &v : row)
                v = f32();
        return m;
    }
};

// Appends values to a growing byte buffer.
struct GrvByteWriter {
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void flag(bool v) { u8(v ? 1 : 0); }
    // All 256 bytes: the length byte and every character byte, whatever lies behind the text.
    void text(const text255 &t) {
        u8(t.len);
        bytes.insert(bytes.end(), t.chars, t.chars + 255);
    }
    void vec(const GRV_VECTOR &v) { f32(v.x), f32(v.y), f32(v.z); }
    void rgb(const GRV_RGB &c) { f32(c.r), f32(c.g), f32(c.b); }
    void rgba(const GRV_RGBA &c) { f32(c.r), f32(c.g), f32(c.b), f32(c.a); }
    void uv(const GRV_TEXTCOORD &t) { f32(t.u), f32(t.v); }
    void face(const GRV_FACE &f) { i32(f[0]), i32(f[1]), i32(f[2]); }
    void fog(const GRV_FOGPARAM &f) { f32(f.density), f32(f.start), f32(f.end); }
    void keyvec(const GRV_KEYVECTOR &k) { i32(k.frame), f32(k.x), f32(k.y), f32(k.z); }
    void keyquat(const GRV_KEYQUAT &k) { i32(k.frame), f32(k.x), f32(k.y), f32(k.z), f32(k.w); }
    void matrix(const GRV_MATRIX &m) {
        for (const auto &row : m.m)
            for (float v : row)
                f32(v);
    }
};

// Element size in bytes of each type code of the chunk format (codes 0 to 13).
constexpr int kGrvTypeCodes = 14;
constexpr int32_t kGrvElementSize[kGrvTypeCodes] = {1,  1,   2,  4,  4,  8,  12,
                                                    16, 256, 12, 16, 20, 64, 1};

// One value of each field type, decoded from or encoded to its file form.
inline void GrvGet(GrvByteReader &r, uint8_t &v) { v = r.u8(); }
inline void GrvGet(GrvByteReader &r, uint16_t &v) { v = r.u16(); }
inline void GrvGet(GrvByteReader &r, bool &v) { v = r.flag(); }
inline void GrvGet(GrvByteReader &r, int32_t &v) { v = r.i32(); }
inline void GrvGet(GrvByteReader &r, float &v) { v = r.f32(); }
inline void GrvGet(GrvByteReader &r, text255 &v) { v = r.text(); }
inline void GrvGet(GrvByteReader &r, GRV_VECTOR &v) { v = r.vec(); }
inline void GrvGet(GrvByteReader &r, GRV_RGB &v) { v = r.rgb(); }
inline void GrvGet(GrvByteReader &r, GRV_RGBA &v) { v = r.rgba(); }
inline void GrvGet(GrvByteReader &r, GRV_TEXTCOORD &v) { v = r.uv(); }
inline void GrvGet(GrvByteReader &r, GRV_FACE &v) { v = r.face(); }
inline void GrvGet(GrvByteReader &r, GRV_FOGPARAM &v) { v = r.fog(); }
inline void GrvGet(GrvByteReader &r, GRV_KEYVECTOR &v) { v = r.keyvec(); }
inline void GrvGet(GrvByteReader &r, GRV_KEYQUAT &v) { v = r.keyquat(); }
inline void GrvGet(GrvByteReader &r, GRV_MATRIX &v) { v = r.matrix(); }

inline void GrvPut(GrvByteWriter &w, uint8_t v) { w.u8(v); }
inline void GrvPut(GrvByteWriter &w, uint16_t v) { w.u16(v); }
inline void GrvPut(GrvByteWriter &w, bool v) { w.flag(v); }
inline void GrvPut(GrvByteWriter &w, int32_t v) { w.i32(v); }
inline void GrvPut(GrvByteWriter &w, float v) { w.f32(v); }
inline void GrvPut(GrvByteWriter &w, const text255 &v) { w.text(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_VECTOR &v) { w.vec(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_RGB &v) { w.rgb(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_RGBA &v) { w.rgba(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_TEXTCOORD &v) { w.uv(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_FACE &v) { w.face(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_FOGPARAM &v) { w.fog(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_KEYVECTOR &v) { w.keyvec(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_KEYQUAT &v) { w.keyquat(v); }
inline void GrvPut(GrvByteWriter &w, const GRV_MATRIX &v) { w.matrix(v); }
