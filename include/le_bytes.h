// le_bytes.h -- little-endian reading and writing of file values, for every file format
// the engine and its tools read or write.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/text255.h"

// Reads values from a block of bytes. A read past the end yields zeros and clears ok(),
// so a caller decodes a whole value or header and then checks once.
struct LeReader {
    const uint8_t *p = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool good = true;

    LeReader(const uint8_t *data, size_t n, size_t at = 0) : p(data), size(n), pos(at) {}
    explicit LeReader(const std::vector<uint8_t> &bytes, size_t at = 0)
        : LeReader(bytes.data(), bytes.size(), at) {}

    bool ok() const { return good; }
    size_t left() const { return pos <= size ? size - pos : 0; }
    bool has(size_t n) const { return left() >= n; }

    // Copies n bytes out; short of n, zero-fills out and leaves the position.
    bool take(void *out, size_t n) {
        if (!has(n)) {
            good = false;
            if (n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
    // Passes over n bytes; short of n, stops at the end.
    void skip(size_t n) {
        if (!has(n)) {
            good = false;
            pos = size;
        } else {
            pos += n;
        }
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
    // The stored form of a text255: the length byte and 255 character bytes, all kept.
    text255 text() {
        text255 t;
        uint8_t raw[256];
        take(raw, 256);
        t.len = raw[0];
        std::memcpy(t.chars, raw + 1, 255);
        return t;
    }
};

// Appends values to a growing byte buffer.
struct LeWriter {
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
    void raw(const void *data, size_t n) {
        const auto *b = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), b, b + n);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // All 256 bytes: the length byte and every character byte, whatever lies behind the text.
    void text(const text255 &t) {
        u8(t.len);
        raw(t.chars, 255);
    }
};
