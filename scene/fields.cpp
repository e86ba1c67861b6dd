// fields.cpp -- the field tables of the scene records.
#include "scene/fields.h"

#include <algorithm>
#include <array>

namespace {

// Yields a captureless lambda, which converts to the plain function pointer GrvMember. The cast
// from void * is unchecked, so the accessor must be given a pointer to exactly the record type
// named here; a pointer to another record still compiles and reads the wrong memory.
#define GRV_AT(Rec, member) [](void *r) -> void * { return &static_cast<Rec *>(r)->member; }
// Expands to two initialisers, the kind and then the accessor, so it has to stand where GrvField
// declares kind and at, in that order. The kind is deduced from the member's declared type:
// changing that type in the record changes the kind with it, and a type unknown to GrvKindOf stops
// the build.
#define GRV_MEMBER(Rec, member)                                                                    \
    GrvKindOf<std::remove_cvref_t<decltype(std::declval<Rec &>().member)>>(), GRV_AT(Rec, member)

// A value field: chunk id, member, position in the file and in the config text (0: none).
#define SCENE(chunk, member, file, config)                                                         \
    GrvField { chunk, GRV_MEMBER(GRV_SCENE, member), #member, file, config }
// The optional last argument lands in flags, the member after config. When it is left out, the
// list ends in a trailing comma, which a braced initialiser allows, and flags keeps its default of
// 0.
#define MATERIAL(chunk, member, file, config, ...)                                                 \
    GrvField { chunk, GRV_MEMBER(GRV_MATERIAL, member), #member, file, config, __VA_ARGS__ }
// Takes flags as MATERIAL does; only passno passes one.
#define OBJECT(chunk, member, file, config, ...)                                                   \
    GrvField { chunk, GRV_MEMBER(GRV_OBJECT, member), #member, file, config, __VA_ARGS__ }
// The accessor reaches through the nested particle struct, but the name is taken from the bare
// member: particle.power is called "power" and is told apart in the dump by its group. The 0 for
// flags must be spelled out because group follows it in GrvField.
#define PARTICLE(chunk, member, file, config)                                                      \
    GrvField {                                                                                     \
        chunk, GRV_MEMBER(GRV_OBJECT, particle.member), #member, file, config, 0, "particle"       \
    }
// Takes no flags argument, so a flagged light value would need the macro extended first.
#define LIGHT(chunk, member, file, config)                                                         \
    GrvField { chunk, GRV_MEMBER(GRV_LIGHT, member), #member, file, config }
// An array field: chunk id, member, file position, its count member, memory tag, flags and
// the bool member that must be set for it to be written.
#define ARRAY(Rec, chunk, member, file, countMember, tag, flags, when)                             \
    GrvField {                                                                                     \
        chunk, GRV_MEMBER(Rec, member), #member, file, 0, flags, nullptr, tag,                     \
            GRV_AT(Rec, countMember), when                                                         \
    }
// With no chunk id and both positions 0, such a field stays out of fileOrder, configOrder and the
// chunk lookup, and is reachable only through the table's fields.
#define DERIVED(Rec, member)                                                                       \
    GrvField { kGrvNoChunk, GRV_MEMBER(Rec, member), #member, 0, 0, kGrvDerived }

// Each table lists its fields in the order of the JSON dump.

const GrvField kSceneFields[] = {
    SCENE(kChunkChunkCount, chunkcount, 1, 0),
    SCENE(kChunkVersionMajor, versionmajor, 2, 0),
    SCENE(kChunkVersionMinor, versionminor, 3, 0),
    SCENE(kChunkSceneName, name, 4, 0),
    SCENE(kChunkReserved1, reserved1, 5, 0),
    SCENE(kChunkMaterialCount, materialcount, 6, 0),
    SCENE(kChunkObjectCount, objectcount, 7, 0),
    SCENE(kChunkCameraFov, camerafov, 8, 1),
    SCENE(kChunkCameraNear, cameranear, 9, 2),
    SCENE(kChunkCameraFar, camerafar, 10, 3),
    SCENE(kChunkCamPosKeyCount, camposkeycount, 11, 0),
    SCENE(kChunkCamTargetKeyCount, camtargetkeycount, 12, 0),
    SCENE(kChunkViewDistance, viewdistance, 13, 0),
    SCENE(kChunkShadowFactor, shadowfactor, 14, 0),
    ARRAY(GRV_SCENE, kChunkCamPosKeys, camposkeys, 15, camposkeycount, " camera positions",
          kGrvWhenCounted, nullptr),
    ARRAY(GRV_SCENE, kChunkCamTargetKeys, camtargetkeys, 16, camtargetkeycount,
          " camera target positions", kGrvWhenCounted, nullptr),
    DERIVED(GRV_SCENE, camposease),
    DERIVED(GRV_SCENE, camtargetease),
    DERIVED(GRV_SCENE, maxpassno),
    DERIVED(GRV_SCENE, maxfacecount),
    DERIVED(GRV_SCENE, volumelength),
};

// Row order, file position and config position are independent: envmaptexture is the 13th row, the
// 3rd chunk written and the 11th config line. Moving a row changes only the dump, whereas changing
// a number moves the chunk or the config line. File positions run from 1 to 25 and config
// positions from 1 to 19, without gaps or repeats.
const GrvField kMaterialFields[] = {
    MATERIAL(kChunkMatName, name, 1, 0),
    MATERIAL(kChunkMatTextureName, texturename, 2, 1),
    MATERIAL(kChunkMatTransparency, transparency, 4, 2),
    MATERIAL(kGrvNoChunk, textureid, 0, 0),
    MATERIAL(kChunkMatUTile, utile, 5, 3),
    MATERIAL(kChunkMatVTile, vtile, 6, 4),
    MATERIAL(kChunkMatBpp, bpp, 22, 0),
    MATERIAL(kChunkMatTextured, textured, 17, 5),
    MATERIAL(kChunkMatAmbient, ambient, 23, 6),
    MATERIAL(kChunkMatDiffuse, diffuse, 24, 7),
    MATERIAL(kChunkMatSpecular, specular, 25, 8),
    MATERIAL(kChunkMatShine, shine, 14, 9),
    MATERIAL(kChunkMatEnvMapTexture, envmaptexture, 3, 11),
    MATERIAL(kChunkMatEnvMap, envmap, 15, 10),
    MATERIAL(kGrvNoChunk, envmapid, 0, 0),
    MATERIAL(kChunkMatMagType, magtype, 13, 12),
    MATERIAL(kChunkMatReceiveLight, receivelight, 16, 13),
    MATERIAL(kChunkMatAlphaTest, alphatest, 7, 15),
    MATERIAL(kChunkMatDepthTest, depthtest, 18, 14),
    MATERIAL(kChunkMatBlend, blend, 20, 19, kGrvSuggested),
    MATERIAL(kChunkMatTextureWrap, texturewrap, 21, 16),
    MATERIAL(kChunkMatConstantAlpha, constantalpha, 8, 17),
    MATERIAL(kChunkMatFlareSize, flaresize, 9, 18),
    MATERIAL(kGrvNoChunk, reservedflag, 0, 0),
    MATERIAL(kChunkMatDepthFunc, depthfunc, 19, 0),
    MATERIAL(kChunkMatEnvColor, envcolor, 11, 0),
    MATERIAL(kChunkMatEnvAlpha, envalpha, 10, 0),
    MATERIAL(kChunkMatEnvAlphaBlend, envalphablend, 12, 0),
};

// The file positions put every count (2, 3 and 5 to 8) and the has flags (10 to 12) ahead of the
// arrays that depend on them (37 to 47). Keep that order when adding a chunk. File positions run
// from 1 to 47 and config positions from 1 to 16, each used once.
const GrvField kObjectFields[] = {
    OBJECT(kChunkObjRenderMode, rendermode, 18, 2),
    OBJECT(kChunkObjHasNormals, hasnormals, 12, 0),
    OBJECT(kChunkObjHasUV, hasuv, 10, 0),
    OBJECT(kChunkObjHasColors, hascolors, 11, 0),
    OBJECT(kChunkObjVisible, visible, 13, 3),
    OBJECT(kChunkObjName, name, 1, 0),
    OBJECT(kChunkObjVertexCount, vertexcount, 2, 0),
    OBJECT(kChunkObjFaceCount, facecount, 3, 0),
    OBJECT(kChunkObjMaterial, material, 4, 1),
    OBJECT(kChunkObjPosKeyCount, poskeycount, 5, 0),
    OBJECT(kChunkObjRotKeyCount, rotkeycount, 6, 0),
    OBJECT(kChunkObjScaleKeyCount, scalekeycount, 7, 0),
    OBJECT(kChunkObjStripCount, stripcount, 8, 0),
    OBJECT(kChunkObjBackfaceCull, backfacecull, 14, 16),
    OBJECT(kChunkObjPassNo, passno, 9, 15, kGrvSuggested),
    OBJECT(kChunkObjDistanceMode, distancemode, 17, 0),
    OBJECT(kChunkObjMatrix, matrix, 19, 0),
    OBJECT(kChunkObjPivot, pivot, 20, 0),
    PARTICLE(kChunkParticleEnabled, particleenabled, 31, 4),
    PARTICLE(kChunkParticleDeltaVector, deltavector, 33, 5),
    PARTICLE(kChunkParticleDeltaVectorSpread, deltavectorspread, 34, 6),
    PARTICLE(kChunkParticleColor, color, 35, 7),
    PARTICLE(kChunkParticleColorSpread, colorspread, 36, 8),
    PARTICLE(kChunkParticleColorAttrib, colorattrib, 32, 9),
    PARTICLE(kChunkParticlePower, power, 28, 10),
    PARTICLE(kChunkParticleDeltaPower, deltapower, 29, 11),
    PARTICLE(kChunkParticleNew, newparticle, 27, 12),
    PARTICLE(kChunkParticleTexture, particletexture, 26, 13),
    PARTICLE(kGrvNoChunk, particletextureid, 0, 0),
    PARTICLE(kChunkParticleSize, size, 30, 14),
    // Read, but never written back.
    OBJECT(kChunkObjReservedFlag1, reservedflag1, 0, 0),
    OBJECT(kChunkObjReservedFlag2, reservedflag2, 0, 0),
    OBJECT(kGrvNoChunk, rotation, 0, 0),
    OBJECT(kChunkObjTextureScroll, texturescroll, 21, 0),
    ARRAY(GRV_OBJECT, kChunkObjStrip, strip, 37, stripcount, " triangle strip", 0, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjFaces, faces, 39, facecount, " face list", 0, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjBaseFaces, basefaces, 40, facecount, " orignal face list", 0,
          nullptr),
    ARRAY(GRV_OBJECT, kChunkObjVertices, vertices, 38, vertexcount, " vertex vectors", 0, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjColors, colors, 42, vertexcount, " vertex color list", 0,
          GRV_AT(GRV_OBJECT, hascolors)),
    ARRAY(GRV_OBJECT, kChunkObjUVs, uvs, 43, vertexcount, " UV coordinates", 0,
          GRV_AT(GRV_OBJECT, hasuv)),
    ARRAY(GRV_OBJECT, kChunkObjNormals, normals, 44, vertexcount, " vertex normals", 0,
          GRV_AT(GRV_OBJECT, hasnormals)),
    ARRAY(GRV_OBJECT, kChunkObjPosKeys, poskeys, 45, poskeycount, " position vectors",
          kGrvWhenCounted, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjRotKeys, rotkeys, 46, rotkeycount, " rotation quats",
          kGrvWhenCounted, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjScaleKeys, scalekeys, 47, scalekeycount, " scale vectors",
          kGrvWhenCounted, nullptr),
    ARRAY(GRV_OBJECT, kChunkObjNeighbours, neighbours, 41, facecount, " connectivity list", 0,
          nullptr),
    OBJECT(kChunkObjCastShadow, castshadow, 15, 0),
    OBJECT(kChunkObjReceiveShadow, receiveshadow, 16, 0),
    OBJECT(kChunkObjFogEnabled, fogenabled, 22, 0),
    OBJECT(kChunkObjFogMode, fogmode, 23, 0),
    OBJECT(kChunkObjFog, fog, 24, 0),
    OBJECT(kChunkObjFogColor, fogcolor, 25, 0),
    DERIVED(GRV_OBJECT, facenormals),
    DERIVED(GRV_OBJECT, facecenters),
};

// The config lines start with enabled, although it is the seventh row here. As with objects,
// poskeycount (2) precedes its array poskeys (8) in the file.
const GrvField kLightFields[] = {
    LIGHT(kChunkLightName, name, 1, 0),
    LIGHT(kChunkLightPos, pos, 4, 2),
    LIGHT(kChunkLightPosKeyCount, poskeycount, 2, 0),
    LIGHT(kChunkLightAmbient, ambient, 5, 3),
    LIGHT(kChunkLightDiffuse, diffuse, 6, 4),
    LIGHT(kChunkLightSpecular, specular, 7, 5),
    LIGHT(kChunkLightEnabled, enabled, 3, 1),
    ARRAY(GRV_LIGHT, kChunkLightPosKeys, poskeys, 8, poskeycount, " light positions",
          kGrvWhenCounted, nullptr),
};

// Builds the two sorted views of one field array. They hold pointers into that array, not copies,
// so fields must have static storage, as the arrays above do. Returning the table by value is
// harmless, since none of the pointers refer to the table itself.
GrvFieldTable MakeTable(GrvRecord record, std::span<const GrvField> fields) {
    GrvFieldTable t{record, fields, {}, {}};
    for (const GrvField &f : fields) {
        // Position 0 means absent, so real positions start at 1. reservedflag1 has a chunk id but
        // position 0: it is missing here, yet GrvFieldOfChunk still finds it.
        if (f.file) t.fileOrder.push_back(&f);
        if (f.config) t.configOrder.push_back(&f);
    }
    // std::sort does not keep equal elements in order, so two fields sharing a position would come
    // out in an unspecified order. Positions must be unique within a record; gaps would do no
    // harm.
    std::sort(t.fileOrder.begin(), t.fileOrder.end(),
              [](const GrvField *a, const GrvField *b) { return a->file < b->file; });
    std::sort(t.configOrder.begin(), t.configOrder.end(),
              [](const GrvField *a, const GrvField *b) { return a->config < b->config; });
    return t;
}

} // namespace

// Several kinds map to one code, so the mapping cannot be reversed: a code of kTypeVec does not
// tell a colour from a vector, or one value from an array. The exact kind comes from the field
// found by chunk id. The switch has no default, which lets compilers warn when a new kind is not
// handled.
uint8_t GrvTypeCodeOf(GrvKind kind) {
    switch (kind) {
    case GrvKind::U8:
        return kTypeU8;
    case GrvKind::Bool:
        return kTypeBool;
    case GrvKind::I32:
        return kTypeI32;
    case GrvKind::F32:
        return kTypeF32;
    case GrvKind::Text:
        return kTypeText;
    // These five kinds share one code and therefore one element size in kGrvElementSize. A new
    // kind may join them only if its elements have that same size.
    case GrvKind::Vec:
    case GrvKind::RGB:
    case GrvKind::Fog:
    case GrvKind::VecArray:
    case GrvKind::RGBArray:
        return kTypeVec;
    case GrvKind::RGBA:
        return kTypeRGBA;
    case GrvKind::Matrix:
        return kTypeMatrix;
    case GrvKind::U16Array:
        return kTypeU16;
    case GrvKind::FaceArray:
        return kTypeFace;
    case GrvKind::UVArray:
        return kTypeUV;
    case GrvKind::KeyVecArray:
        return kTypeKeyVec;
    case GrvKind::KeyQuatArray:
        return kTypeKeyQuat;
    }
    // Every enumerator returns above, so this is reached only by a value outside GrvKind. 0 is not
    // a GrvTypeCode.
    return 0;
}

// The table is built on the first call, and C++ makes that initialisation thread-safe. Later calls
// return the same object, so callers may keep its address, as GrvFieldOfChunk does.
const GrvFieldTable &GrvSceneFields() {
    static const GrvFieldTable t = MakeTable(GrvRecord::Scene, kSceneFields);
    return t;
}
const GrvFieldTable &GrvMaterialFields() {
    static const GrvFieldTable t = MakeTable(GrvRecord::Material, kMaterialFields);
    return t;
}
const GrvFieldTable &GrvObjectFields() {
    static const GrvFieldTable t = MakeTable(GrvRecord::Object, kObjectFields);
    return t;
}
const GrvFieldTable &GrvLightFields() {
    static const GrvFieldTable t = MakeTable(GrvRecord::Light, kLightFields);
    return t;
}

// Ids share one number space across the four records, so an id alone settles both record and
// field: 41 gives the object table and passno, while 0 and 85 give two null pointers. Callers must
// test for null before using the result.
GrvChunkTarget GrvFieldOfChunk(uint8_t id) {
    // 256 entries cover every uint8_t value, so the lookup needs no range check.
    static const std::array<GrvChunkTarget, 256> byId = [] {
        std::array<GrvChunkTarget, 256> a{};
        // Walks fields rather than fileOrder, so chunks that are read but not written are
        // included. If two fields had the same id, the later one would silently replace the
        // earlier, so a new field needs an unused id.
        for (const GrvFieldTable *t :
             {&GrvSceneFields(), &GrvMaterialFields(), &GrvObjectFields(), &GrvLightFields()})
            for (const GrvField &f : t->fields)
                if (f.chunk != kGrvNoChunk) a[f.chunk] = {t, &f};
        return a;
    }();
    return byId[id];
}
