// fields_test.cpp -- the field tables: every chunk id leads back to its one field, and the
// file and config positions of each record form one unbroken sequence.
#include <gtest/gtest.h>

#include <set>

#include "scene/fields.h"
#include "scene/grv_bytes.h"

namespace {

// Walks the scene, material, object and light field tables and checks them against the chunk
// lookup, their own position lists and the element sizes of the chunk types. The pointers refer to
// the tables the accessors return, so a lookup result can be compared by address with the entry
// being walked. A field that is added with a used chunk id, a skipped position or an unsuitable
// kind fails here.
const GrvFieldTable *Tables[] = {&GrvSceneFields(), &GrvMaterialFields(), &GrvObjectFields(),
                                 &GrvLightFields()};

TEST(FieldTable, EveryChunkIdNamesOneField) {
    // One set serves all four tables, so an id may not be repeated in another table either.
    std::set<int> seen;
    for (const GrvFieldTable *t : Tables)
        for (const GrvField &f : t->fields) {
            // Fields without a chunk share this one marker and would otherwise be reported as
            // repeats.
            if (f.chunk == kGrvNoChunk) continue;
            EXPECT_TRUE(seen.insert(f.chunk).second) << "chunk " << int(f.chunk) << " twice";
            GrvChunkTarget target = GrvFieldOfChunk(f.chunk);
            EXPECT_EQ(target.field, &f) << f.name;
            EXPECT_EQ(target.table, t) << f.name;
        }
    // Ids that belong to no field must give a null field.
    EXPECT_EQ(GrvFieldOfChunk(0).field, nullptr);
    EXPECT_EQ(GrvFieldOfChunk(85).field, nullptr);
    EXPECT_EQ(GrvFieldOfChunk(100).field, nullptr);
}

TEST(FieldTable, PositionsRunFromOneWithoutGapsOrRepeats) {
    for (const GrvFieldTable *t : Tables) {
        for (size_t i = 0; i < t->fileOrder.size(); ++i) {
            // Index 0 holds position 1, so a gap or a repeat makes an entry differ from its index
            // plus one.
            EXPECT_EQ(t->fileOrder[i]->file, i + 1) << t->fileOrder[i]->name;
            EXPECT_NE(t->fileOrder[i]->chunk, kGrvNoChunk) << t->fileOrder[i]->name;
        }
        for (size_t i = 0; i < t->configOrder.size(); ++i)
            EXPECT_EQ(t->configOrder[i]->config, i + 1) << t->configOrder[i]->name;
    }
}

// A value, or one element of an array, takes the element size of its chunk type code.
TEST(FieldTable, ArrayElementsHaveTheirTypeCodesSize) {
    for (const GrvFieldTable *t : Tables)
        for (const GrvField &f : t->fields) {
            GRV_SCENE scene;
            scene.lights[0].name = text255("x");
            GRV_OBJECT object;
            GRV_MATERIAL material;
            // GrvVisit takes an untyped pointer, so the record must be of the kind the table
            // describes.
            void *record = t->record == GrvRecord::Scene      ? static_cast<void *>(&scene)
                           : t->record == GrvRecord::Material ? static_cast<void *>(&material)
                           : t->record == GrvRecord::Object   ? static_cast<void *>(&object)
                                                            : static_cast<void *>(&scene.lights[0]);
            if (f.chunk == kGrvNoChunk) continue;
            GrvVisit(f, record, [&](auto &member) {
                using T = std::remove_cvref_t<decltype(member)>;
                LeWriter w;
                if constexpr (GrvIsArray<T>::value) {
                    EXPECT_NE(f.count, nullptr) << f.name;
                    // The array is still empty, so a default element is written instead; member[0]
                    // is named only for its type and never read.
                    GrvPut(w, std::remove_cvref_t<decltype(member[0])>{});
                } else {
                    GrvPut(w, member);
                }
                EXPECT_EQ(int(w.bytes.size()), kGrvElementSize[GrvTypeCodeOf(f.kind)]) << f.name;
            });
        }
}

} // namespace
