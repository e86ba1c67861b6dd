// scene.h -- scene records: materials, objects, lights, tracks and the arrays they own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "include/text255.h"
#include "modules/base/base.h"

struct GRV_RGB {
    float r = 0, g = 0, b = 0;
};
struct GRV_RGBA {
    float r = 0, g = 0, b = 0, a = 0;
};
struct GRV_VECTOR {
    float x = 0, y = 0, z = 0;
};
struct GRV_TEXTCOORD {
    float u = 0, v = 0;
};
struct GRV_PLANE {
    float a = 0, b = 0, c = 0, d = 0;
};
// Three vertex indices (or, in `neighbours`, three face indices).
struct GRV_FACE {
    int32_t v[3] = {};
    int32_t &operator[](int i) { return v[i]; }
    int32_t operator[](int i) const { return v[i]; }
};
struct GRV_KEYVECTOR {
    int32_t frame = 0;
    float x = 0, y = 0, z = 0;
};
// Rotation key; the components are stored and written back, never evaluated.
struct GRV_KEYQUAT {
    int32_t frame = 0;
    float x = 0, y = 0, z = 0, w = 0;
};
struct GRV_FOGPARAM {
    float density = 0, start = 0, end = 0;
};
struct GRV_MATRIX {
    float m[4][4] = {};
};

// Capacities of the array types: counts beyond these are refused when a file is read.
constexpr int32_t kGrvMaxObjects = 8001;
constexpr int32_t kGrvMaxMaterials = 5001;
constexpr int32_t kGrvMaxElements = 500001;

// An array owned by a record. Copies of a record share its arrays (the scene cache hands
// out copies); the block goes back to its allocator when the last holder lets it go.
// A null block means the array is absent, which differs from present with 0 elements.
template <typename T> struct GrvArray {
    std::shared_ptr<T[]> block;
    int32_t length = 0; // elements held

    bool present() const { return block != nullptr; }
    T *data() const { return block.get(); }
    T &operator[](size_t i) const { return block[i]; }
    T *begin() const { return data(); }
    T *end() const { return data() + length; }
    void reset() {
        block.reset();
        length = 0;
    }
};

// An array of n value-initialised elements from the tagged allocator (arrays read from a
// file, counted under tag).
template <typename T> GrvArray<T> GrvAllocTagged(int32_t n, std::string_view tag) {
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    void *raw = SYS_MemGet(count * sizeof(T), std::string(tag).c_str());
    if (!raw) throw std::bad_alloc();
    T *items = static_cast<T *>(raw);
    std::uninitialized_value_construct_n(items, count);
    GrvArray<T> a;
    a.block = std::shared_ptr<T[]>(items, [count](T *p) {
        std::destroy_n(p, count);
        void *block = p;
        SYS_MemFree(&block);
    });
    a.length = static_cast<int32_t>(count);
    return a;
}

// An array of n value-initialised elements from the process allocator (derived arrays).
template <typename T> GrvArray<T> GrvAlloc(int32_t n) {
    GrvArray<T> a;
    a.block = std::make_shared<T[]>(n > 0 ? static_cast<size_t>(n) : 1);
    a.length = n > 0 ? n : 0;
    return a;
}

struct GRV_PARTICLEDATA {
    bool particleenabled = false;
    GRV_VECTOR deltavector;
    GRV_VECTOR deltavectorspread;
    GRV_RGB color;
    GRV_RGB colorspread;
    uint8_t colorattrib = 0;
    float power = 0;
    float deltapower = 0;
    int32_t newparticle = 0;
    text255 particletexture;
    int32_t particletextureid = 0;
    float size = 0;
};

struct GRV_PARTICLE {
    bool free = true;
    GRV_VECTOR position;
    GRV_RGB color;
    GRV_VECTOR delta;
    uint8_t colorattrib = 0;
    float power = 0;
    float deltapower = 0;
    int32_t emitter = 0;
};

struct GRV_MATERIAL {
    text255 name;
    text255 texturename;
    float transparency = 0;
    int32_t textureid = 0;
    float utile = 0;
    float vtile = 0;
    uint8_t bpp = 0;
    bool textured = false;
    GRV_RGB ambient;
    GRV_RGB diffuse;
    GRV_RGB specular;
    int32_t shine = 0;
    text255 envmaptexture;
    bool envmap = false;
    int32_t envmapid = 0;
    int32_t magtype = 0;
    bool receivelight = false;
    float alphatest = 0;
    uint8_t depthtest = 0;
    uint8_t blend = 0;
    uint8_t texturewrap = 0;
    float constantalpha = 0;
    float flaresize = 0;
    bool reservedflag = false;
    uint8_t depthfunc = 0;
    GRV_RGB envcolor;
    float envalpha = 0;
    bool envalphablend = false;
};

struct GRV_OBJECT {
    uint8_t rendermode = 0;
    bool hasnormals = false;
    bool hasuv = false;
    bool hascolors = false;
    bool visible = false;
    text255 name;
    int32_t vertexcount = 0;
    int32_t facecount = 0;
    int32_t material = 0;
    int32_t poskeycount = 0;
    int32_t rotkeycount = 0;
    int32_t scalekeycount = 0;
    int32_t stripcount = 0;
    bool backfacecull = false;
    int32_t passno = 0;
    uint8_t distancemode = 0;
    int32_t indexbuffer = 0;
    int32_t vertexbuffer = 0;
    int32_t normalbuffer = 0;
    int32_t uvbuffer = 0;
    GRV_MATRIX matrix;
    GRV_VECTOR pivot;
    GRV_RGB flarecolor;
    GRV_PARTICLEDATA particle;
    bool reservedflag1 = false;
    bool reservedflag2 = false;
    GRV_VECTOR rotation;
    GRV_VECTOR texturescroll;
    GrvArray<uint16_t> strip;
    GrvArray<GRV_FACE> faces;
    GrvArray<GRV_FACE> basefaces;
    GrvArray<GRV_VECTOR> vertices;
    GrvArray<GRV_RGB> colors;
    GrvArray<GRV_TEXTCOORD> uvs;
    GrvArray<GRV_VECTOR> normals;
    GrvArray<GRV_VECTOR> facenormals;
    GrvArray<GRV_KEYVECTOR> poskeys;
    GrvArray<GRV_KEYQUAT> rotkeys;
    GrvArray<GRV_KEYVECTOR> scalekeys;
    GrvArray<GRV_PLANE> planes;
    GrvArray<GRV_FACE> neighbours;
    GrvArray<bool> lightvisible;
    GrvArray<bool> contour; // three per face, one per edge
    GrvArray<GRV_VECTOR> facecenters;
    bool castshadow = false;
    bool receiveshadow = false;
    bool fogenabled = false;
    uint8_t fogmode = 0;
    GRV_FOGPARAM fog;
    GRV_RGBA fogcolor;
};

struct GRV_LIGHT {
    text255 name;
    GRV_VECTOR pos;
    int32_t poskeycount = 0;
    GRV_RGB ambient;
    GRV_RGB diffuse;
    GRV_RGB specular;
    bool enabled = false;
    GrvArray<GRV_KEYVECTOR> poskeys;
};

constexpr int kGrvLightCount = 8;

struct GRV_SCENE {
    int32_t chunkcount = 0;
    uint8_t versionmajor = 0;
    uint8_t versionminor = 0;
    text255 name;
    int32_t reserved1 = 0;
    int32_t materialcount = 0;
    int32_t objectcount = 0;
    int32_t maxpassno = 0;
    float camerafov = 0;
    float cameranear = 0;
    float camerafar = 0;
    int32_t camposkeycount = 0;
    int32_t camtargetkeycount = 0;
    int32_t maxfacecount = 0;
    int32_t volumequadcount = 0;
    GrvArray<GRV_MATERIAL> materials;
    GrvArray<GRV_OBJECT> objects;
    GrvArray<GRV_KEYVECTOR> camposkeys;
    GrvArray<GRV_KEYVECTOR> camtargetkeys;
    GrvArray<GRV_VECTOR> camposease;
    GrvArray<GRV_VECTOR> camtargetease;
    GrvArray<GRV_PARTICLE> particles;
    GrvArray<GRV_VECTOR> volumearray;
    GrvArray<GRV_FACE> volumeindex;
    int32_t volumebuffer = 0;
    int32_t volumeindexbuffer = 0;
    std::array<GRV_LIGHT, kGrvLightCount> lights;
    void *reserved2 = nullptr;
    int32_t reserved3 = 0;
    int32_t particlecount = 0;
    float viewdistance = 0;
    float volumelength = 0;
    float shadowfactor = 0;
    // Set once the renderer has said that this scene cannot be drawn. Copies share it, so
    // the line comes once per scene and load, not once per frame and slot.
    std::shared_ptr<bool> unrenderablesaid = std::make_shared<bool>(false);
};

// Lets go of every array of the scene (shared arrays live on in other copies) and zeroes
// the counts that describe them.
void ReleaseScene(GRV_SCENE &scene);
