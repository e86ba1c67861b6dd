// fields.h -- the field tables of the scene records: chunk id, value type, member and name
// of every field in one place, read by the file reader and writer, the config text and the
// JSON dump alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "scene/scene.h"

// Chunk ids of the scene file (0 and 85 are not used).
enum GrvChunk : uint8_t {
    kGrvNoChunk = 0, // the field is not stored in the file
    kChunkVersionMajor = 1,
    kChunkVersionMinor = 2,
    kChunkSceneName = 3,
    kChunkReserved1 = 4,
    kChunkMaterialCount = 5,
    kChunkObjectCount = 6,
    kChunkCameraFov = 7,
    kChunkCameraNear = 8,
    kChunkCameraFar = 9,
    kChunkCamPosKeyCount = 10,
    kChunkCamTargetKeyCount = 11,
    kChunkMatName = 12,
    kChunkMatTextureName = 13,
    kChunkMatEnvMapTexture = 14,
    kChunkMatTransparency = 15,
    kChunkMatUTile = 16,
    kChunkMatVTile = 17,
    kChunkMatAlphaTest = 18,
    kChunkMatConstantAlpha = 19,
    kChunkMatFlareSize = 20,
    kChunkMatMagType = 21,
    kChunkMatShine = 22,
    kChunkMatEnvMap = 23,
    kChunkMatReceiveLight = 24,
    kChunkMatTextured = 25,
    kChunkMatDepthTest = 26,
    kChunkMatBlend = 27,
    kChunkMatTextureWrap = 28,
    kChunkMatBpp = 29,
    kChunkMatAmbient = 30,
    kChunkMatDiffuse = 31,
    kChunkMatSpecular = 32,
    kChunkObjName = 33,
    kChunkObjVertexCount = 34,
    kChunkObjFaceCount = 35,
    kChunkObjMaterial = 36,
    kChunkObjPosKeyCount = 37,
    kChunkObjRotKeyCount = 38,
    kChunkObjScaleKeyCount = 39,
    kChunkObjStripCount = 40,
    kChunkObjPassNo = 41,
    kChunkObjHasUV = 42,
    kChunkObjHasColors = 43,
    kChunkObjHasNormals = 44,
    kChunkObjVisible = 45,
    kChunkObjBackfaceCull = 46,
    kChunkObjRenderMode = 47,
    kChunkObjMatrix = 48,
    kChunkObjPivot = 49,
    kChunkObjStrip = 50,
    kChunkObjVertices = 51,
    kChunkObjFaces = 52,
    kChunkObjColors = 53,
    kChunkObjUVs = 54,
    kChunkObjNormals = 55,
    kChunkObjPosKeys = 56,
    kChunkObjRotKeys = 57,
    kChunkObjScaleKeys = 58,
    kChunkParticleTexture = 59,
    kChunkParticleNew = 60,
    kChunkParticlePower = 61,
    kChunkParticleDeltaPower = 62,
    kChunkParticleSize = 63,
    kChunkParticleEnabled = 64,
    kChunkParticleColorAttrib = 65,
    kChunkParticleDeltaVector = 66,
    kChunkParticleDeltaVectorSpread = 67,
    kChunkParticleColor = 68,
    kChunkParticleColorSpread = 69,
    kChunkCamPosKeys = 70,
    kChunkCamTargetKeys = 71,
    kChunkLightName = 72,
    kChunkLightPosKeyCount = 73,
    kChunkLightEnabled = 74,
    kChunkLightPos = 75,
    kChunkLightAmbient = 76,
    kChunkLightDiffuse = 77,
    kChunkLightSpecular = 78,
    kChunkLightPosKeys = 79,
    kChunkObjReservedFlag1 = 80,
    kChunkObjReservedFlag2 = 81,
    kChunkMatDepthFunc = 82,
    kChunkObjDistanceMode = 83,
    kChunkViewDistance = 84,
    kChunkObjNeighbours = 86,
    kChunkChunkCount = 87,
    kChunkObjCastShadow = 88,
    kChunkObjReceiveShadow = 89,
    kChunkShadowFactor = 90,
    kChunkObjTextureScroll = 91,
    kChunkMatEnvAlpha = 92,
    kChunkMatEnvColor = 93,
    kChunkMatEnvAlphaBlend = 94,
    kChunkObjFogEnabled = 95,
    kChunkObjFogMode = 96,
    kChunkObjFog = 97,
    kChunkObjFogColor = 98,
    kChunkObjBaseFaces = 99,
};

// Type codes of the chunk header; kGrvElementSize gives their element sizes.
enum GrvTypeCode : uint8_t {
    kTypeU8 = 1,
    kTypeU16 = 2,
    kTypeI32 = 3,
    kTypeF32 = 4,
    kTypeUV = 5,
    kTypeVec = 6,
    kTypeRGBA = 7,
    kTypeText = 8,
    kTypeFace = 9,
    kTypeKeyVec = 10,
    kTypeKeyQuat = 11,
    kTypeMatrix = 12,
    kTypeBool = 13
};

// The C++ type of a field: one value, or an array of values.
enum class GrvKind : uint8_t {
    U8,
    Bool,
    I32,
    F32,
    Text,
    Vec,
    RGB,
    RGBA,
    Fog,
    Matrix,
    U16Array,
    VecArray,
    FaceArray,
    RGBArray,
    UVArray,
    KeyVecArray,
    KeyQuatArray,
};

template <typename T> constexpr GrvKind GrvKindOf() {
    if constexpr (std::is_same_v<T, uint8_t>)
        return GrvKind::U8;
    else if constexpr (std::is_same_v<T, bool>)
        return GrvKind::Bool;
    else if constexpr (std::is_same_v<T, int32_t>)
        return GrvKind::I32;
    else if constexpr (std::is_same_v<T, float>)
        return GrvKind::F32;
    else if constexpr (std::is_same_v<T, text255>)
        return GrvKind::Text;
    else if constexpr (std::is_same_v<T, GRV_VECTOR>)
        return GrvKind::Vec;
    else if constexpr (std::is_same_v<T, GRV_RGB>)
        return GrvKind::RGB;
    else if constexpr (std::is_same_v<T, GRV_RGBA>)
        return GrvKind::RGBA;
    else if constexpr (std::is_same_v<T, GRV_FOGPARAM>)
        return GrvKind::Fog;
    else if constexpr (std::is_same_v<T, GRV_MATRIX>)
        return GrvKind::Matrix;
    else if constexpr (std::is_same_v<T, GrvArray<uint16_t>>)
        return GrvKind::U16Array;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_VECTOR>>)
        return GrvKind::VecArray;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_FACE>>)
        return GrvKind::FaceArray;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_RGB>>)
        return GrvKind::RGBArray;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_TEXTCOORD>>)
        return GrvKind::UVArray;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_KEYVECTOR>>)
        return GrvKind::KeyVecArray;
    else if constexpr (std::is_same_v<T, GrvArray<GRV_KEYQUAT>>)
        return GrvKind::KeyQuatArray;
    else
        static_assert(sizeof(T) == 0, "no field kind for this type");
}

// The chunk type code a field of this kind is written with.
uint8_t GrvTypeCodeOf(GrvKind kind);

// Where a field lives in its record.
using GrvMember = void *(*)(void *record);

enum GrvFieldFlag : uint8_t {
    kGrvDerived = 1,     // computed by the load step: dumped only when asked for
    kGrvSuggested = 2,   // the config text suggests a value instead of writing this one
    kGrvWhenCounted = 4, // an array written only when its count is above 0
};

struct GrvField {
    GrvChunk chunk;
    GrvKind kind;
    GrvMember at;
    const char *name; // JSON name and config key
    uint8_t file;     // position among the record's chunks when written; 0: not written
    uint8_t config;   // position in the record's config lines; 0: not a config key
    uint8_t flags = 0;
    const char *group = nullptr; // JSON: dumped inside an object of this name
    const char *tag = nullptr;   // arrays: memory tag after the owner's name
    GrvMember count = nullptr;   // arrays: the int32 count written in the chunk header
    GrvMember when = nullptr;    // arrays: a bool that must be set for the chunk to be written
};

enum class GrvRecord : uint8_t { Scene, Material, Object, Light };

// One record's fields in dump order, and the same fields in file and config order.
struct GrvFieldTable {
    GrvRecord record;
    std::span<const GrvField> fields;
    std::vector<const GrvField *> fileOrder;
    std::vector<const GrvField *> configOrder;
};

const GrvFieldTable &GrvSceneFields();
const GrvFieldTable &GrvMaterialFields();
const GrvFieldTable &GrvObjectFields();
const GrvFieldTable &GrvLightFields();

// The field a chunk id sets, and the record it belongs to; null for an unassigned id.
struct GrvChunkTarget {
    const GrvFieldTable *table = nullptr;
    const GrvField *field = nullptr;
};
GrvChunkTarget GrvFieldOfChunk(uint8_t id);

// Calls f with the field's member, typed (a value, or a GrvArray of values).
template <typename F> decltype(auto) GrvVisit(const GrvField &field, void *record, F &&f) {
    void *p = field.at(record);
    switch (field.kind) {
    case GrvKind::U8:
        return f(*static_cast<uint8_t *>(p));
    case GrvKind::Bool:
        return f(*static_cast<bool *>(p));
    case GrvKind::I32:
        return f(*static_cast<int32_t *>(p));
    case GrvKind::F32:
        return f(*static_cast<float *>(p));
    case GrvKind::Text:
        return f(*static_cast<text255 *>(p));
    case GrvKind::Vec:
        return f(*static_cast<GRV_VECTOR *>(p));
    case GrvKind::RGB:
        return f(*static_cast<GRV_RGB *>(p));
    case GrvKind::RGBA:
        return f(*static_cast<GRV_RGBA *>(p));
    case GrvKind::Fog:
        return f(*static_cast<GRV_FOGPARAM *>(p));
    case GrvKind::Matrix:
        return f(*static_cast<GRV_MATRIX *>(p));
    case GrvKind::U16Array:
        return f(*static_cast<GrvArray<uint16_t> *>(p));
    case GrvKind::VecArray:
        return f(*static_cast<GrvArray<GRV_VECTOR> *>(p));
    case GrvKind::FaceArray:
        return f(*static_cast<GrvArray<GRV_FACE> *>(p));
    case GrvKind::RGBArray:
        return f(*static_cast<GrvArray<GRV_RGB> *>(p));
    case GrvKind::UVArray:
        return f(*static_cast<GrvArray<GRV_TEXTCOORD> *>(p));
    case GrvKind::KeyVecArray:
        return f(*static_cast<GrvArray<GRV_KEYVECTOR> *>(p));
    case GrvKind::KeyQuatArray:
        break;
    }
    return f(*static_cast<GrvArray<GRV_KEYQUAT> *>(p));
}
// The same for a record that is only read.
template <typename F> decltype(auto) GrvVisit(const GrvField &field, const void *record, F &&f) {
    return GrvVisit(field, const_cast<void *>(record),
                    [&](auto &member) -> decltype(auto) { return f(std::as_const(member)); });
}

template <typename T> struct GrvIsArray : std::false_type {};
template <typename T> struct GrvIsArray<GrvArray<T>> : std::true_type {};

// The int32 count member of an array field.
inline int32_t GrvCountOf(const GrvField &field, const void *record) {
    return *static_cast<const int32_t *>(field.count(const_cast<void *>(record)));
}
